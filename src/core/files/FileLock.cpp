#include "core/files/FileLock.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace tallix {

namespace {

using std::chrono::milliseconds;

std::atomic<milliseconds::rep> longestWaitMs{5000};
std::atomic<bool> waitsEnded{false};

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

FileLock::Taken FileLock::take(const QString& lockFile, Wait wait) {
    return take(lockFile, wait == Wait::no ? milliseconds(0) : longestWait());
}

FileLock::Taken FileLock::take(const QString& lockFile, milliseconds longest) {
    std::unique_ptr<OwnedFd> fd = openLockFile(lockFile, O_RDWR | O_CREAT);
    if (!fd)
        return {};
    // flock cannot wait with a bound; a lock is held for the few milliseconds of a small
    // file's write, so trying again now and then costs nothing while it is free.
    const auto deadline = std::chrono::steady_clock::now() + std::min(longest, longestWait());
    milliseconds pause(1);
    for (;;) {
        if (lock(fd->get(), LOCK_EX | LOCK_NB))
            return {FileLock(std::move(fd)), false};
        if (errno != EWOULDBLOCK)
            return {};
        const auto now = std::chrono::steady_clock::now();
        if (waitsEnded.load() || now >= deadline)
            return {std::nullopt, true};
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, milliseconds(50));
    }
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

milliseconds FileLock::longestWait() {
    return milliseconds(longestWaitMs.load());
}

milliseconds FileLock::setLongestWait(milliseconds longest) {
    return milliseconds(longestWaitMs.exchange(longest.count()));
}

void FileLock::setWaitsEnded(bool ended) {
    waitsEnded.store(ended);
}

} // namespace tallix
