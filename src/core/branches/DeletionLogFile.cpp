#include "core/branches/DeletionLogFile.h"

#include "core/files/FileLock.h"
#include "core/files/OutsideFile.h"
#include "core/files/WholeFile.h"
#include "core/system/AppPaths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>

namespace tallix::DeletionLogFile {

namespace {

// The name an unreadable log went to; nothing when it stays. Nothing at the path counts as moved.
std::optional<QString> moveAside(const QString& log, const QDateTime& now, bool& gone) {
    gone = false;
    const QByteArray from = QFile::encodeName(log);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString name = DeletionLog::asideName(log, now, attempt);
        // Never onto an earlier unreadable log.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                        RENAME_NOREPLACE) == 0) {
            gone = true;
            return name;
        }
        if (errno == ENOENT) {
            gone = true;
            return std::nullopt;
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString lockFile(const QString& file) {
    return file + QStringLiteral(".lock");
}

QString marksFolder(const QString& file) {
    return QFileInfo(file).path() + QStringLiteral("/running");
}

Reading read(const QString& file) {
    if (file.isEmpty())
        return {};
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
    std::optional<FileLock> lock = FileLock::take(lockFile(file));
    // Without the lock another process may be writing: what this one would write could drop
    // its records.
    if (!lock && (writes || QFileInfo::exists(folder))) {
        result.failure = QStringLiteral("Tallix couldn't take the lock on %1.").arg(lockFile(file));
        const Reading reading = read(file);
        if (reading.state != State::unreadable)
            result.records = DeletionLog::applied(reading.records, changes, now);
        return result;
    }
    Reading reading = read(file);
    if (reading.state == State::unreadable) {
        bool gone = false;
        result.setAside = moveAside(file, now, gone);
        if (!gone) {
            result.failure = QStringLiteral("Tallix couldn't set aside %1, which it can't read.").arg(file);
            return result;
        }
        reading = {};
    }
    result.records = DeletionLog::applied(std::move(reading.records), changes, now);
    if (writes)
        result.failure = WholeFile::write(file, DeletionLog::encoded(*result.records));
    return result;
}

} // namespace tallix::DeletionLogFile
