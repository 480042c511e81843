#include "core/files/ProcessMark.h"

#include "core/files/FileLock.h"
#include "core/files/OnceUnderLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace tallix::ProcessMark {

namespace {

const QString suffix = QStringLiteral(".lock");

QString markFile(const QString& folder, const QUuid& mark) {
    return folder + u'/' + mark.toString(QUuid::WithoutBraces) + suffix;
}

const QString takingPrefix = QStringLiteral(".taking-");

// Whether text is an id as marks are named with.
bool isMarkID(QStringView text) {
    constexpr qsizetype idLength = 36;
    return text.size() == idLength && !QUuid::fromString(text).isNull();
}

// The marks in folder, made ("<id>.lock") or being made (".taking-<id>"); nothing else of
// anyone's, whatever its name.
QStringList marksIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeIf([](const QString& name) {
        const QStringView view(name);
        if (view.endsWith(suffix))
            return !isMarkID(view.chopped(suffix.size()));
        if (view.startsWith(takingPrefix))
            return !isMarkID(view.mid(takingPrefix.size()));
        return true;
    });
    return names;
}

// A mark whose lock anyone can take belongs to a process that ended, and so does a mark a
// process was still making (".taking-<id>") when it ended. Under the folder's lock, which every
// maker holds from the take to the name.
void removeEnded(const QString& folder) {
    for (const QString& name : marksIn(folder)) {
        const QString path = folder + u'/' + name;
        if (const std::optional<FileLock> ended = FileLock::take(path, FileLock::Wait::no).lock)
            QFile::remove(path);
    }
}

// Under the folder's lock.
std::optional<std::pair<QUuid, FileLock>> make(const QString& folder) {
    const QUuid mark = QUuid::createUuid();
    const QString taking = folder + u'/' + takingPrefix + mark.toString(QUuid::WithoutBraces);
    std::optional<FileLock> lock = FileLock::take(taking, FileLock::Wait::no).lock;
    if (!lock)
        return std::nullopt;
    // Named once held, so that no process ever finds it free while this one runs.
    if (::rename(QFile::encodeName(taking).constData(),
                 QFile::encodeName(markFile(folder, mark)).constData()) != 0) {
        ::unlink(QFile::encodeName(taking).constData());
        return std::nullopt;
    }
    return std::pair{mark, std::move(*lock)};
}

} // namespace

std::optional<QUuid> own(const QString& folder) {
    static std::mutex guard;
    // Held until the process ends.
    static auto* marks = new std::map<QString, std::pair<QUuid, FileLock>>();
    const std::lock_guard lock(guard);
    const auto found = marks->find(folder);
    if (found != marks->end())
        return found->second.first;
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    const std::optional<FileLock> folderLock = FileLock::take(FileLock::besideFile(folder)).lock;
    if (!folderLock)
        return std::nullopt;
    removeEnded(folder);
    std::optional<std::pair<QUuid, FileLock>> made = make(folder);
    if (!made)
        return std::nullopt;
    const QUuid mark = made->first;
    marks->emplace(folder, std::move(*made));
    return mark;
}

bool isLive(const QString& folder, const QUuid& mark) {
    return FileLock::isHeld(markFile(folder, mark));
}

void removeEndedOnce(const QString& folder) {
    static auto* once = new OnceUnderLock();
    once->run(
        folder, FileLock::besideFile(folder), [&] { return !marksIn(folder).isEmpty(); },
        [&] { removeEnded(folder); });
}

} // namespace tallix::ProcessMark
