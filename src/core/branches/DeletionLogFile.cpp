#include "core/branches/DeletionLogFile.h"

#include "core/files/FileLock.h"
#include "core/files/OutsideFile.h"
#include "core/files/ProcessMark.h"
#include "core/files/UnreadableFile.h"
#include "core/files/WholeFile.h"
#include "core/system/AppPaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tallix::DeletionLogFile {

QString marksFolder(const QString& file) {
    return QFileInfo(file).path() + QStringLiteral("/running");
}

namespace {

// What processes killed midway left goes, once per process: the writes of the log cut short,
// under the log's lock (the caller's, or one taken now when no one holds it), also before any
// log was ever written whole; and the marks of ended processes.
void tidy(const QString& file, bool lockHeld) {
    WholeFile::removeLeftoversOnce(file, FileLock::besideFile(file), lockHeld);
    ProcessMark::removeEndedOnce(marksFolder(file));
}

} // namespace

Reading read(const QString& file) {
    if (file.isEmpty())
        return {};
    // The first read of a run tidies, when no one holds the lock; else the first change does.
    tidy(file, false);
    struct stat info{};
    if (::lstat(QFile::encodeName(file).constData(), &info) != 0 && errno == ENOENT)
        return {};
    // Our own file, but in a folder the user can write: no links, only the user's, a bound.
    const std::optional<QByteArray> bytes = OutsideFile::read(
        file, DeletionLog::maximumFileBytes, OutsideFile::Links::refuse, OutsideFile::Owner::currentUser);
    std::optional<QList<DeletionRecord>> records = bytes ? DeletionLog::decoded(*bytes) : std::nullopt;
    if (!records)
        return {State::unreadable, {}};
    return {State::read, std::move(*records)};
}

Changed change(const QString& file, const QList<DeletionLog::Change>& changes, const QDateTime& now,
               bool writeAlways) {
    Changed result;
    if (file.isEmpty()) {
        result.records = DeletionLog::applied({}, changes, now);
        result.failure = QStringLiteral("Tallix has no place for its record.");
        return result;
    }
    const QString folder = QFileInfo(file).path();
    const bool writes = writeAlways || !changes.isEmpty();
    if (writes && !AppPaths::ensurePrivateDirectory(folder)) {
        result.records = DeletionLog::applied(read(file).records, changes, now);
        result.failure = QStringLiteral("Tallix couldn't make the folder %1.").arg(folder);
        return result;
    }
    const FileLock::Taken lock = FileLock::take(FileLock::besideFile(file));
    // Without the lock another process may be writing: what this one would write could drop
    // its records.
    if (!lock.lock && (writes || QFileInfo::exists(folder))) {
        result.failure =
            lock.busy
                ? FileLock::busyMessage()
                : QStringLiteral("Tallix couldn't take the lock on %1.").arg(FileLock::besideFile(file));
        const Reading reading = read(file);
        if (reading.state != State::unreadable)
            result.records = DeletionLog::applied(reading.records, changes, now);
        return result;
    }
    if (lock.lock)
        tidy(file, true);
    Reading reading = read(file);
    if (reading.state == State::unreadable) {
        const UnreadableFile::SetAside aside = UnreadableFile::setAside(file, now);
        result.setAside = aside.keptAs;
        if (!aside.cleared) {
            result.failure = QStringLiteral("Tallix couldn't set aside %1, which it can't read.").arg(file);
            return result;
        }
        reading = {};
    }
    // Under the lock, whether a restorer still runs is asked as the change is applied.
    result.records = DeletionLog::applied(
        std::move(reading.records), changes, now,
        [marks = marksFolder(file)](const QUuid& mark) { return ProcessMark::isLive(marks, mark); },
        &result.claimedOver);
    if (writes)
        result.failure = WholeFile::write(file, DeletionLog::encoded(*result.records));
    return result;
}

} // namespace tallix::DeletionLogFile
