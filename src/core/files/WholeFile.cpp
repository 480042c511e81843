#include "core/files/WholeFile.h"

#include "core/files/OnceUnderLock.h"
#include "core/files/OwnedFd.h"
#include "core/files/SystemError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::WholeFile {

namespace {

QString temporaryPrefix(const QFileInfo& file) {
    return QStringLiteral(".") + file.fileName() + u'.';
}

// The temporary files of cut-short writes of the file: its name and an id, nothing else of the
// user's.
QStringList leftoverNames(const QFileInfo& file) {
    const QString prefix = temporaryPrefix(file);
    QStringList names = QDir(file.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeIf([&prefix](const QString& name) {
        return !name.startsWith(prefix) || name.size() != prefix.size() + 36 ||
               QUuid::fromString(QStringView(name).mid(prefix.size())).isNull();
    });
    return names;
}

} // namespace

std::optional<QByteArray> readAt(int fd, qint64 offset, qint64 maxBytes) {
    QByteArray bytes(maxBytes, Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < maxBytes) {
        const ssize_t n =
            ::pread(fd, bytes.data() + filled, size_t(maxBytes - filled), off_t(offset + filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += n;
    }
    bytes.truncate(filled);
    return bytes;
}

std::optional<QString> writeAll(int fd, QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const ssize_t n = ::write(fd, bytes.data(), size_t(bytes.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SystemError::text(errno);
        // A write that takes nothing would loop for good.
        if (n == 0)
            return SystemError::text(ENOSPC);
        bytes = bytes.sliced(n);
    }
    return std::nullopt;
}

std::optional<QString> syncFolder(const QString& folder) {
    const OwnedFd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return SystemError::text(errno);
    // EINVAL: a file system that keeps no folder to sync (it has nothing to lose).
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        return SystemError::text(errno);
    return std::nullopt;
}

QString temporaryName(const QString& file) {
    const QFileInfo info(file);
    return info.path() + u'/' + temporaryPrefix(info) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

std::optional<QString> write(const QString& file, const QByteArray& bytes) {
    const QFileInfo info(file);
    const QString temporary = temporaryName(file);
    const QByteArray nativeTemporary = QFile::encodeName(temporary);
    const int fd =
        ::open(nativeTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return SystemError::text(errno);
    std::optional<QString> failure;
    // The umask may have taken bits off the mode, never added any; set it all the same.
    if (::fchmod(fd, 0600) != 0)
        failure = SystemError::text(errno);
    if (!failure)
        failure = writeAll(fd, bytes);
    if (!failure && ::fsync(fd) != 0)
        failure = SystemError::text(errno);
    // A close can report a write the sync did not (on some network file systems).
    if (::close(fd) != 0 && !failure && errno != EINTR)
        failure = SystemError::text(errno);
    // rename replaces a link at the path itself, never what it points to.
    if (!failure && ::rename(nativeTemporary.constData(), QFile::encodeName(file).constData()) != 0)
        failure = SystemError::text(errno);
    if (failure) {
        ::unlink(nativeTemporary.constData());
        return failure;
    }
    return syncFolder(info.path());
}

int removeLeftovers(const QString& file) {
    const QFileInfo info(file);
    int removed = 0;
    for (const QString& name : leftoverNames(info)) {
        // unlink takes a link itself away, never what it points to.
        if (::unlink(QFile::encodeName(info.path() + u'/' + name).constData()) == 0)
            ++removed;
    }
    return removed;
}

bool hasLeftovers(const QString& file) {
    return !leftoverNames(QFileInfo(file)).isEmpty();
}

void removeLeftoversOnce(const QString& file, const QString& lockFile, bool lockHeld) {
    static auto* once = new OnceUnderLock();
    once->run(
        file, lockFile, [&] { return hasLeftovers(file); }, [&] { removeLeftovers(file); },
        lockHeld ? OnceUnderLock::Lock::held : OnceUnderLock::Lock::take);
}

} // namespace tallix::WholeFile
