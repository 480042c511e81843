#include "core/files/FileLock.h"

#include "files/FileKinds.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tallix;

namespace {

// Another process that takes the lock (as another Tallix would: flock on the same file), says
// so through a pipe and waits to be killed. Only system calls after the fork: the test
// process has threads.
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
    void end() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
};

} // namespace

TEST(FileLock, HeldByAnotherProcessUntilItEndsHoweverItEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    EXPECT_FALSE(FileLock::isHeld(lockFile)) << "a missing lock file";

    LockHolder holder(lockFile);
    ASSERT_GT(holder.pid, 0);
    EXPECT_TRUE(FileLock::isHeld(lockFile));
    EXPECT_FALSE(FileLock::take(lockFile, FileLock::Wait::no).has_value());

    holder.end();
    EXPECT_FALSE(FileLock::isHeld(lockFile));
    EXPECT_TRUE(FileLock::take(lockFile, FileLock::Wait::no).has_value());
}

TEST(FileLock, TwoTakesInOneProcessExcludeEachOther) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    std::optional<FileLock> first = FileLock::take(lockFile);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(FileLock::take(lockFile, FileLock::Wait::no).has_value());
    EXPECT_TRUE(FileLock::isHeld(lockFile));
    first.reset();
    EXPECT_TRUE(FileLock::take(lockFile, FileLock::Wait::no).has_value());
}

TEST(FileLock, OnlyARegularFileOfItsOwnServes) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());
    EXPECT_FALSE(FileLock::take(files.link).has_value()) << "a link is never followed";
    EXPECT_FALSE(FileLock::take(files.fifo).has_value()) << "a FIFO must not block the take";
    EXPECT_FALSE(FileLock::take(files.dir.path()).has_value());
    EXPECT_FALSE(FileLock::take(files.dir.filePath(QStringLiteral("no/folder"))).has_value());
}
