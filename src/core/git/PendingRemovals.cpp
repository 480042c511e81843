#include "core/git/PendingRemovals.h"

#include "core/async/RunOnPool.h"
#include "core/files/OutsideFile.h"
#include "core/files/WholeFile.h"
#include "core/git/DecimalInteger.h"
#include "core/git/FolderRemoval.h"
#include "core/git/GitParsing.h"
#include "core/system/AppPaths.h"
#include "core/tools/ResumeOnce.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <mutex>

namespace tallix {

namespace {

constexpr qint64 maximumFileBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds worktreeListTimeout{20000};

std::mutex& fileLock() {
    static std::mutex lock;
    return lock;
}

// What the removals of this process are working on, per file; under the held lock.
struct Held {
    int putOff = 0;            // runs asked for and not started yet: they take every entry nothing holds
    QHash<QString, int> paths; // by path, how many removals hold it
};

// Never held across a read or write of the file (the file lock may be held around it), so a
// hold taken or let go on the main thread waits on no disk.
std::mutex& heldLock() {
    static std::mutex lock;
    return lock;
}

QHash<QString, Held>& heldByFile() {
    static QHash<QString, Held> held;
    return held;
}

// Under the held lock.
void hold(const QString& file, const QString& path) {
    ++heldByFile()[file].paths[path];
}

// Only the very folder that was moved, under its aside name, is ever deleted or listed.
bool isOurs(const PendingRemovals::Entry& entry, const FolderRemoval::PathState& state) {
    return state.failure.isEmpty() && state.kind == FolderRemoval::PathKind::folder &&
           state.inode == entry.inode &&
           QFileInfo(entry.path).fileName().startsWith(FolderRemoval::asidePrefix);
}

// finishOnce's runs, by file; main thread.
struct OnceRun {
    SharedTask<QList<PendingRemovals::Entry>> run;
    SharedTask<void> settled;
};
QHash<QString, OnceRun>& runs() {
    static QHash<QString, OnceRun> started;
    return started;
}

// The run's start, given or dropped.
struct RunStart {
    std::shared_ptr<ResumeOnce<bool>> started = ResumeOnce<bool>::make();
    ~RunStart() { started->resume(false); }
};

QList<PendingRemovals::Entry> readEntries(const QString& file) {
    QList<PendingRemovals::Entry> entries;
    const std::optional<QByteArray> bytes = OutsideFile::read(
        file, maximumFileBytes, OutsideFile::Links::refuse, OutsideFile::Owner::currentUser);
    if (!bytes)
        return entries;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    const auto absolute = [](const QJsonValue& value) {
        return value.isString() && QFileInfo(value.toString()).isAbsolute();
    };
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue path = object.value(QStringLiteral("path"));
        const QJsonValue aside = object.value(QStringLiteral("aside"));
        const QJsonValue worktree = object.value(QStringLiteral("worktree"));
        const QJsonValue repository = object.value(QStringLiteral("repository"));
        const std::optional<qint64> inode = decimalInteger(object.value(QStringLiteral("inode")).toString());
        // Sweeping a wrong path must be impossible, so a doubtful entry is dropped.
        if (!inode || *inode < 0)
            continue;
        if (absolute(path))
            entries.append({path.toString(), quint64(*inode)});
        else if (absolute(aside) && absolute(worktree) && absolute(repository))
            entries.append({aside.toString(), quint64(*inode), worktree.toString(), repository.toString()});
    }
    return entries;
}

// The reason when the file was not written.
std::optional<QString> writeEntries(const QString& file, const QList<PendingRemovals::Entry>& entries) {
    const QString folder = QFileInfo(file).path();
    if (!AppPaths::ensurePrivateDirectory(folder))
        return QStringLiteral("%1 can't be made").arg(folder);
    QJsonArray array;
    for (const PendingRemovals::Entry& entry : entries) {
        // A note keeps its folder under "aside": an earlier Tallix, which sweeps every "path"
        // it reads, passes over a folder git may still list.
        if (entry.isMoveNote())
            array.append(QJsonObject{{QStringLiteral("aside"), entry.path},
                                     {QStringLiteral("inode"), QString::number(entry.inode)},
                                     {QStringLiteral("worktree"), entry.worktree},
                                     {QStringLiteral("repository"), entry.repository}});
        else
            array.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                     {QStringLiteral("inode"), QString::number(entry.inode)}});
    }
    return WholeFile::write(file, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// The move notes nothing of this process holds, held now for the caller.
QList<PendingRemovals::Entry> takeNotes(const QString& file) {
    QList<PendingRemovals::Entry> taken;
    const std::lock_guard guard(fileLock());
    const QList<PendingRemovals::Entry> entries = readEntries(file);
    const std::lock_guard heldGuard(heldLock());
    Held& held = heldByFile()[file];
    for (const PendingRemovals::Entry& entry : entries) {
        if (entry.isMoveNote() && !held.paths.contains(entry.path)) {
            taken.append(entry);
            hold(file, entry.path);
        }
    }
    return taken;
}

} // namespace

QString PendingRemovals::defaultFile() {
    return AppPaths::applicationSupportDirectory() + QStringLiteral("/pending-removals.json");
}

QList<PendingRemovals::Entry> PendingRemovals::entries() const {
    const std::lock_guard guard(fileLock());
    return readEntries(m_file);
}

std::optional<QString> PendingRemovals::add(const Entry& entry) const {
    const std::lock_guard guard(fileLock());
    QList<Entry> entries = readEntries(m_file);
    entries.removeIf([&](const Entry& e) { return e.path == entry.path; });
    entries.append(entry);
    return writeEntries(m_file, entries);
}

void PendingRemovals::hold(const QString& path) const {
    const std::lock_guard guard(heldLock());
    tallix::hold(m_file, path);
}

void PendingRemovals::addHeld(const Entry& entry) const {
    // Held first: from the moment it is noted, it is never listed as left behind by mistake.
    hold(entry.path);
    add(entry);
}

void PendingRemovals::remove(const QString& path) const {
    const std::lock_guard guard(fileLock());
    QList<Entry> entries = readEntries(m_file);
    if (entries.removeIf([&](const Entry& e) { return e.path == path; }) > 0)
        writeEntries(m_file, entries);
}

void PendingRemovals::release(const QString& path) const {
    const std::lock_guard guard(heldLock());
    QHash<QString, Held>& files = heldByFile();
    const auto held = files.find(m_file);
    if (held == files.end())
        return;
    const auto count = held->paths.find(path);
    if (count != held->paths.end() && --*count <= 0)
        held->paths.erase(count);
    if (held->paths.isEmpty() && held->putOff <= 0)
        files.erase(held);
}

QList<PendingRemovals::Entry> PendingRemovals::stuck() const {
    QList<Entry> candidates;
    {
        const std::lock_guard guard(fileLock());
        const QList<Entry> entries = readEntries(m_file);
        const std::lock_guard heldGuard(heldLock());
        const Held held = heldByFile().value(m_file);
        if (held.putOff > 0)
            return {};
        for (const Entry& entry : entries)
            if (!held.paths.contains(entry.path))
                candidates.append(entry);
    }
    // Looked at outside the lock: a slow file system holds up no removal. A path deleted
    // by hand (or holding another folder now) shows nothing; the next sweep drops its entry.
    QList<Entry> left;
    for (const Entry& entry : std::as_const(candidates))
        if (isOurs(entry, FolderRemoval::inspect(entry.path)))
            left.append(entry);
    return left;
}

QList<PendingRemovals::Entry> PendingRemovals::finishNow(const std::function<bool()>& stop) const {
    return sweep(stop, false);
}

QList<PendingRemovals::Entry> PendingRemovals::sweep(const std::function<bool()>& stop,
                                                     bool startsPutOffRun) const {
    QList<Entry> taken;
    {
        const std::lock_guard guard(fileLock());
        const QList<Entry> entries = readEntries(m_file);
        const std::lock_guard heldGuard(heldLock());
        Held& held = heldByFile()[m_file];
        // One deletion per folder: one a clearing of this process is deleting is left to it.
        // A move note is never swept: git may still list its worktree.
        for (const Entry& entry : entries) {
            if (!entry.isMoveNote() && !held.paths.contains(entry.path)) {
                taken.append(entry);
                tallix::hold(m_file, entry.path);
            }
        }
        if (startsPutOffRun)
            --held.putOff;
    }
    const auto stopped = [&stop] { return stop && stop(); };
    QList<Entry> stayed;
    for (const Entry& entry : std::as_const(taken)) {
        // Once stopped, every entry is only let go: the record keeps it for the next start.
        if (!stopped()) {
            const FolderRemoval::PathState state = FolderRemoval::inspect(entry.path);
            // A failure: cannot look now; try again next time.
            if (state.failure.isEmpty()) {
                if (!isOurs(entry, state) || FolderRemoval::deleteTree(entry.path, entry.inode, stop))
                    remove(entry.path);
                else if (!stopped())
                    stayed.append(entry);
            }
        }
        release(entry.path);
    }
    return stayed;
}

QCoro::Task<QList<PendingRemovals::Entry>> PendingRemovals::finish(CancelToken stop) const {
    // Not a coroutine: the copy is taken now, whatever becomes of this object.
    return runOnPool([self = *this, stop] { return self.finishNow([&stop] { return stop.isCancelled(); }); });
}

QCoro::Task<void> PendingRemovals::settle(GitClient git, CancelToken stop) const {
    // Not a coroutine itself: the copy is taken now, whatever becomes of this object.
    auto settling = [](PendingRemovals self, GitClient git, CancelToken stop) -> QCoro::Task<void> {
        const QList<Entry> notes = co_await runOnPool([file = self.m_file] { return takeNotes(file); });
        for (const Entry& note : notes) {
            // Once stopped, every note is only let go: the next start settles it.
            if (!stop.isCancelled())
                co_await settleNote(self, git, note, stop);
            self.release(note.path);
        }
    };
    return settling(*this, std::move(git), std::move(stop));
}

QCoro::Task<void> PendingRemovals::settleNote(PendingRemovals self, GitClient git, Entry note,
                                              CancelToken stop) {
    const FolderRemoval::PathState state =
        co_await runOnPool([path = note.path] { return FolderRemoval::inspect(path); });
    // Cannot look now: next time.
    if (!state.failure.isEmpty())
        co_return;
    // The move never happened, or the folder went back; another folder there is left alone.
    if (!isOurs(note, state)) {
        co_await runOnPool([self, path = note.path] { self.remove(path); });
        co_return;
    }
    const CommandOutput list = co_await git.run(note.repository,
                                                {QStringLiteral("worktree"), QStringLiteral("list"),
                                                 QStringLiteral("--porcelain"), QStringLiteral("-z")},
                                                worktreeListTimeout, stop);
    // Git can't tell (the repository gone, git failing): the folder stays aside, listed.
    if (!list.usable())
        co_return;
    const bool listed = GitParsing::listsWorktree(list.standardOutput, note.worktree);
    co_await runOnPool([self, note, listed] {
        if (!isOurs(note, FolderRemoval::inspect(note.path)))
            return;
        // Git has let go: an ordinary leftover, deleted by the sweep.
        if (!listed) {
            self.add(Entry{note.path, note.inode});
            return;
        }
        // A place taken again keeps the folder aside.
        if (FolderRemoval::inspect(note.worktree).kind == FolderRemoval::PathKind::missing &&
            !FolderRemoval::moveBack(note.path, note.worktree))
            self.remove(note.path);
    });
}

SharedTask<QList<PendingRemovals::Entry>>
PendingRemovals::finishOnce(const Schedule& schedule, CancelToken stop, std::optional<GitClient> git) const {
    // A second run in the same process would only walk again what the first could not delete.
    if (const auto run = runs().constFind(m_file); run != runs().constEnd())
        return run->run;

    // A quit does not wait for a big folder: it stops between two entries, and the next
    // start finishes what is left.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [stop] { stop.cancel(); });
    {
        const std::lock_guard guard(heldLock());
        ++heldByFile()[m_file].putOff;
    }
    const auto start = std::make_shared<RunStart>();
    const std::shared_ptr<ResumeOnce<bool>> settled = ResumeOnce<bool>::make();
    auto sweeping = [](PendingRemovals self, std::shared_ptr<ResumeOnce<bool>> started, CancelToken stop,
                       std::optional<GitClient> git,
                       std::shared_ptr<ResumeOnce<bool>> settled) -> QCoro::Task<QList<Entry>> {
        if (!co_await started->wait()) {
            {
                const std::lock_guard guard(heldLock());
                --heldByFile()[self.m_file].putOff;
            }
            settled->resume(false);
            co_return QList<Entry>();
        }
        // First: a note the sweep would otherwise leave may become an entry it deletes.
        if (git)
            co_await self.settle(*git, stop);
        settled->resume(true);
        co_return co_await runOnPool(
            [self, stop] { return self.sweep([&stop] { return stop.isCancelled(); }, true); });
    };
    auto settling = [](std::shared_ptr<ResumeOnce<bool>> settled) -> QCoro::Task<void> {
        co_await settled->wait();
    };
    const OnceRun once{
        SharedTask<QList<Entry>>(sweeping(*this, start->started, stop, std::move(git), settled)),
        SharedTask<void>(settling(settled))};
    runs().insert(m_file, once);
    if (schedule)
        schedule([start] { start->started->resume(true); });
    else
        start->started->resume(true);
    return once.run;
}

SharedTask<QList<PendingRemovals::Entry>> PendingRemovals::onceRun() const {
    return runs().value(m_file).run;
}

SharedTask<void> PendingRemovals::onceSettled() const {
    return runs().value(m_file).settled;
}

} // namespace tallix
