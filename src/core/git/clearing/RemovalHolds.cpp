#include "core/git/clearing/RemovalHolds.h"

#include "core/files/FileLock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tallix::RemovalHolds {

namespace {

// What the removals of this process are working on, per file; under the held lock.
struct Held {
    int putOff = 0;            // runs asked for and not started yet: they take every entry nothing holds
    QHash<QString, int> paths; // by path, how many removals hold it
    QSet<QString> reserved;    // what the put-off run takes when it starts, shown as held meanwhile
    std::map<QString, FileLock> marks; // the entries other processes see as held by this one

    bool holds(const QString& path) const { return paths.contains(path) || reserved.contains(path); }
    bool isEmpty() const { return paths.isEmpty() && reserved.isEmpty() && marks.empty() && putOff <= 0; }
};

// Never held across a read or write of the file (the file lock may be held around it), so a
// hold taken or let go on the main thread waits on no disk. Like the holds, never destroyed: a
// removal running aside may let go of its hold while the process exits.
std::mutex& heldLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

std::map<QString, Held>& heldByFile() {
    static std::map<QString, Held>* const held = new std::map<QString, Held>;
    return *held;
}

// Under the held lock: the mark of a path nothing here holds any more, for the caller to let
// go of once the lock is free.
std::optional<FileLock> unmarkedIfFree(Held& held, const QString& path) {
    if (held.holds(path))
        return std::nullopt;
    const auto mark = held.marks.find(path);
    if (mark == held.marks.end())
        return std::nullopt;
    std::optional<FileLock> freed(std::move(mark->second));
    held.marks.erase(mark);
    return freed;
}

// Under the held lock.
void forgetIfEmpty(const QString& file) {
    const auto held = heldByFile().find(file);
    if (held != heldByFile().end() && held->second.isEmpty())
        heldByFile().erase(held);
}

} // namespace

QString markFile(const QString& file, const QString& path) {
    return file + QStringLiteral(".held-") +
           QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void hold(const QString& file, const QString& path) {
    const std::lock_guard guard(heldLock());
    ++heldByFile()[file].paths[path];
}

void release(const QString& file, const QString& path) {
    std::optional<FileLock> freed;
    const std::lock_guard guard(heldLock());
    const auto held = heldByFile().find(file);
    if (held == heldByFile().end())
        return;
    const auto count = held->second.paths.find(path);
    if (count != held->second.paths.end() && --*count <= 0)
        held->second.paths.erase(count);
    freed = unmarkedIfFree(held->second, path);
    forgetIfEmpty(file);
}

bool holds(const QString& file, const QString& path) {
    const std::lock_guard guard(heldLock());
    const auto held = heldByFile().find(file);
    return held != heldByFile().end() && held->second.holds(path);
}

bool mark(const QString& file, const QString& path) {
    {
        const std::lock_guard guard(heldLock());
        const auto held = heldByFile().find(file);
        if (held != heldByFile().end() && held->second.marks.count(path) > 0)
            return true;
    }
    std::optional<FileLock> mark = FileLock::take(markFile(file, path), FileLock::Wait::no).lock;
    if (!mark)
        return false;
    const std::lock_guard guard(heldLock());
    Held& held = heldByFile()[file];
    // Let go meanwhile: the mark goes with this scope.
    if (held.holds(path) && held.marks.count(path) == 0)
        held.marks.emplace(path, std::move(*mark));
    forgetIfEmpty(file);
    return true;
}

void dropMark(const QString& file, const QString& path) {
    const QString mark = markFile(file, path);
    std::optional<FileLock> own;
    {
        const std::lock_guard guard(heldLock());
        const auto held = heldByFile().find(file);
        if (held != heldByFile().end()) {
            const auto found = held->second.marks.find(path);
            if (found != held->second.marks.end()) {
                own.emplace(std::move(found->second));
                held->second.marks.erase(found);
            }
            forgetIfEmpty(file);
        }
    }
    if (!own && QFileInfo::exists(mark))
        own = FileLock::take(mark, FileLock::Wait::no).lock;
    if (own)
        QFile::remove(mark);
}

QList<PendingRemovals::Entry> takeFree(const QString& file, const QList<PendingRemovals::Entry>& entries,
                                       bool forRun, bool reserving) {
    QList<PendingRemovals::Entry> free;
    QList<PendingRemovals::Entry> reservedForRun;
    {
        const std::lock_guard guard(heldLock());
        const Held& held = heldByFile()[file];
        for (const PendingRemovals::Entry& entry : entries) {
            if (forRun && held.reserved.contains(entry.path) && !held.paths.contains(entry.path))
                reservedForRun.append(entry);
            else if (!held.holds(entry.path))
                free.append(entry);
        }
    }
    std::vector<std::pair<PendingRemovals::Entry, FileLock>> marked;
    for (const PendingRemovals::Entry& entry : std::as_const(free))
        if (std::optional<FileLock> mark =
                FileLock::take(markFile(file, entry.path), FileLock::Wait::no).lock)
            marked.emplace_back(entry, std::move(*mark));
    QList<PendingRemovals::Entry> taken;
    const std::lock_guard guard(heldLock());
    Held& held = heldByFile()[file];
    for (const PendingRemovals::Entry& entry : std::as_const(reservedForRun)) {
        held.reserved.remove(entry.path);
        ++held.paths[entry.path];
        taken.append(entry);
    }
    for (auto& [entry, mark] : marked) {
        // Taken by another holder of this process meanwhile.
        if (held.holds(entry.path))
            continue;
        if (reserving)
            held.reserved.insert(entry.path);
        else
            ++held.paths[entry.path];
        held.marks.emplace(entry.path, std::move(mark));
        taken.append(entry);
    }
    forgetIfEmpty(file);
    return taken;
}

void putOffRunAsked(const QString& file) {
    const std::lock_guard guard(heldLock());
    ++heldByFile()[file].putOff;
}

void putOffRunGone(const QString& file) {
    const std::lock_guard guard(heldLock());
    --heldByFile()[file].putOff;
    forgetIfEmpty(file);
}

bool hasPutOffRun(const QString& file) {
    const std::lock_guard guard(heldLock());
    const auto held = heldByFile().find(file);
    return held != heldByFile().end() && held->second.putOff > 0;
}

void unreserve(const QString& file) {
    std::vector<FileLock> freed;
    const std::lock_guard guard(heldLock());
    const auto held = heldByFile().find(file);
    if (held == heldByFile().end())
        return;
    const QSet<QString> reserved = std::exchange(held->second.reserved, {});
    for (const QString& path : reserved)
        if (std::optional<FileLock> mark = unmarkedIfFree(held->second, path))
            freed.push_back(std::move(*mark));
    forgetIfEmpty(file);
}

} // namespace tallix::RemovalHolds
