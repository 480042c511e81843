#include "core/files/FileLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace tallix {

namespace {

std::unique_ptr<OwnedFd> openLockFile(const QString& lockFile, int flags) {
    auto fd = std::make_unique<OwnedFd>(
        ::open(QFile::encodeName(lockFile).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    struct stat info{};
    if (!fd->valid() || ::fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    return fd;
}

bool lock(int fd, int operation) {
    for (;;) {
        if (::flock(fd, operation) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

std::optional<FileLock> FileLock::take(const QString& lockFile, Wait wait) {
    std::unique_ptr<OwnedFd> fd = openLockFile(lockFile, O_RDWR | O_CREAT);
    if (!fd || !lock(fd->get(), wait == Wait::no ? LOCK_EX | LOCK_NB : LOCK_EX))
        return std::nullopt;
    return FileLock(std::move(fd));
}

bool FileLock::isHeld(const QString& lockFile) {
    const std::unique_ptr<OwnedFd> fd = openLockFile(lockFile, O_RDONLY);
    if (!fd)
        return false;
    // A shared take fails only while someone holds it exclusively.
    if (lock(fd->get(), LOCK_SH | LOCK_NB))
        return false;
    return errno == EWOULDBLOCK;
}

} // namespace tallix
