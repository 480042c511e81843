#pragma once
// Another process that takes a lock file's lock as another Tallix would (flock on the same
// file), says so through a pipe and waits to be killed; stop() freezes it while it holds the
// lock, as a stopped Tallix or a hung network file system would. Only system calls after the
// fork: the test process has threads.
#include "core/files/FileLock.h"

#include <QFile>
#include <QString>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tallix::test {

struct LockHolder {
    pid_t pid = -1;

    explicit LockHolder(const QString& lockFile) {
        const QByteArray path = QFile::encodeName(lockFile);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            const char mark = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &mark, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char mark = 0;
        if (pid < 0 || ::read(ready[0], &mark, 1) != 1 || mark != 'y')
            end();
        ::close(ready[0]);
    }
    ~LockHolder() { end(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // True once the holder is stopped, its lock still held.
    bool stop() {
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
            return false;
        int status = 0;
        return ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
    }
    void end() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

// The process's longest lock wait set for a test, and the one it found put back at the end.
struct LongestLockWait {
    std::chrono::milliseconds before;
    explicit LongestLockWait(std::chrono::milliseconds longest) : before(FileLock::setLongestWait(longest)) {}
    ~LongestLockWait() { FileLock::setLongestWait(before); }
    LongestLockWait(const LongestLockWait&) = delete;
    LongestLockWait& operator=(const LongestLockWait&) = delete;
};

} // namespace tallix::test
