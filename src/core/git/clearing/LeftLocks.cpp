#include "core/git/clearing/LeftLocks.h"

#include "core/files/OwnedFd.h"
#include "core/files/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::LeftLocks {

namespace {

constexpr unsigned identityMask = STATX_TYPE | STATX_INO | STATX_MTIME | STATX_CTIME | STATX_SIZE;

// A removal cut short leaves the lock under this name, which no git lock has (a ref's name never
// begins with a dot) and which git's listing of refs passes over.
QByteArray asideName(const QByteArray& lock) {
    return ".tallix-" + lock;
}

qint64 milliseconds(const statx_timestamp& time) {
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The same file: its device and inode, and its content's time and size, which a rename keeps.
bool sameFile(const struct statx& one, const struct statx& other) {
    return one.stx_dev_major == other.stx_dev_major && one.stx_dev_minor == other.stx_dev_minor &&
           one.stx_ino == other.stx_ino && one.stx_mtime.tv_sec == other.stx_mtime.tv_sec &&
           one.stx_mtime.tv_nsec == other.stx_mtime.tv_nsec && one.stx_size == other.stx_size;
}

bool missing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

// Takes the judged file away from its name and removes it, or puts back what is there instead.
Judged removeJudged(int folder, const QByteArray& name, const struct statx& judged, Judged result) {
    const QByteArray aside = asideName(name);
    if (::unlinkat(folder, aside.constData(), 0) != 0 && errno != ENOENT) {
        result.fate = Fate::failed;
        result.why = SystemError::text(errno);
        return result;
    }
    if (::renameat2(folder, name.constData(), folder, aside.constData(), RENAME_NOREPLACE) != 0) {
        result.fate = errno == ENOENT ? Fate::absent : Fate::failed;
        result.why = SystemError::text(errno);
        return result;
    }
    struct statx now{};
    if (::statx(folder, aside.constData(), AT_SYMLINK_NOFOLLOW, identityMask, &now) != 0 ||
        !sameFile(now, judged)) {
        // A live git's lock: back under its name before that git renames it into place.
        if (::renameat2(folder, aside.constData(), folder, name.constData(), RENAME_NOREPLACE) != 0) {
            result.fate = Fate::failed;
            result.why = SystemError::text(errno);
            return result;
        }
        result.fate = Fate::replaced;
        return result;
    }
    if (::unlinkat(folder, aside.constData(), 0) != 0 || ::fsync(folder) != 0) {
        result.fate = Fate::failed;
        result.why = SystemError::text(errno);
        return result;
    }
    result.fate = Fate::removed;
    return result;
}

} // namespace

QDateTime stampNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return QDateTime::fromMSecsSinceEpoch(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000, Qt::UTC);
}

QList<Judged> remove(const QStringList& locks, const std::optional<Window>& window, const Users& users) {
    QList<Judged> judged;
    QHash<QString, FolderUsers::Finding> looked; // one look per folder
    for (const QString& lock : locks) {
        Judged result{lock, Fate::absent, {}, {}};
        const QFileInfo where(lock);
        const QString folderPath = where.path();
        const QByteArray name = QFile::encodeName(where.fileName());
        // Never through a link where git keeps the lock.
        const OwnedFd folder(::open(QFile::encodeName(folderPath).constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct statx info{};
        if (!folder.valid() ||
            ::statx(folder.get(), name.constData(), AT_SYMLINK_NOFOLLOW, identityMask, &info) != 0) {
            if (!missing(errno)) {
                result.fate = Fate::failed;
                result.why = SystemError::text(errno);
            }
            judged.append(result);
            continue;
        }
        const qint64 made = milliseconds(info.stx_ctime);
        if (!S_ISREG(info.stx_mode) || (window && (made < window->from.toMSecsSinceEpoch() ||
                                                   made > window->until.toMSecsSinceEpoch()))) {
            result.fate = Fate::notOurs;
            judged.append(result);
            continue;
        }
        auto found = looked.find(folderPath);
        if (found == looked.end())
            found = looked.insert(folderPath, users(folderPath));
        if (!found->users) {
            result.fate = Fate::unchecked;
            result.why = found->uncheckedBecause;
        } else if (!found->users->isEmpty()) {
            result.fate = Fate::held;
            result.users = *found->users;
        } else {
            result = removeJudged(folder.get(), name, info, result);
        }
        judged.append(result);
    }
    return judged;
}

std::optional<QStringList> in(const QString& gitFolder, QString* why) {
    DIR* listing = ::opendir(QFile::encodeName(gitFolder).constData());
    if (!listing) {
        *why = SystemError::text(errno);
        return std::nullopt;
    }
    QStringList locks;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        // Git's own names; a dotted one is none of its locks.
        if (name.endsWith(".lock") && name.size() > 5 && !name.startsWith('.'))
            locks.append(gitFolder + u'/' + QFile::decodeName(name));
        errno = 0;
    }
    const int error = errno;
    ::closedir(listing);
    if (error != 0) {
        *why = SystemError::text(error);
        return std::nullopt;
    }
    return locks;
}

std::optional<QString> firstThere(const QStringList& locks) {
    for (const QString& lock : locks) {
        struct stat info{};
        if (::lstat(QFile::encodeName(lock).constData(), &info) == 0 || !missing(errno))
            return lock;
    }
    return std::nullopt;
}

QString busy(const QString& lock) {
    return QStringLiteral("Git is busy in this repository: %1 exists.").arg(lock);
}

} // namespace tallix::LeftLocks
