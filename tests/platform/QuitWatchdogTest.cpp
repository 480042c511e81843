// The quit's watchdog, in a process of its own whose main thread never comes back: at its
// deadline it kills the process's children, with the groups they lead, and then ends the process
// with status 0. What it kills outlives its parent otherwise (no death signal), so a child found
// gone was killed before the end.
#include "platform/QuitWatchdog.h"

#include "support/AwaitTask.h"
#include "support/HangGuard.h"
#include "support/ProcessChecks.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tallix {
namespace {

// A child leading a group of its own with a child of its own; both wait for good. Their ids go
// to the file pidsFile names, and the call returns once they are there. Forked from a process
// that may have threads: the children make no call that could wait on their locks.
void startChildAndGrandchild(const QByteArray& pidsFile) {
    int ready[2];
    if (::pipe(ready) != 0)
        ::_exit(4);
    if (::fork() == 0) {
        ::setpgid(0, 0);
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            for (;;)
                ::pause();
        char text[64];
        const int length = std::snprintf(text, sizeof text, "%d\n%d\n", int(::getpid()), int(grandchild));
        const int fd = ::open(pidsFile.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, text, size_t(length)) != length)
            ::_exit(4);
        ::close(fd);
        (void)::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1)
        ::_exit(4);
}

// Where the death test's process, started again from the start of the test, writes for the
// test's: named after the test's own process.
QString pidsFileOf(pid_t test) {
    return QDir::tempPath() + QStringLiteral("/tallix-quit-watchdog-%1").arg(test);
}

TEST(QuitWatchdog, KillsTheChildrenAndTheirGroupsAndThenEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString pidsFile = pidsFileOf(::getpid());
    QFile::remove(pidsFile);
    EXPECT_EXIT(
        {
            startChildAndGrandchild(QFile::encodeName(pidsFileOf(::getppid())));
            QuitWatchdog::arm();
            // Held for good, as by a layout that never returns; only a broken watchdog lets it
            // come back.
            ::sleep(test::hangGuardMs / 1000);
            ::_exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    const QList<qint64> pids = test::pidsInFile(pidsFile);
    QFile::remove(pidsFile);
    ASSERT_EQ(pids.size(), 2);
    for (const qint64 pid : pids) {
        EXPECT_TRUE(test::spinUntil([&] { return test::processGone(pid); }))
            << "process " << pid << " is left";
        if (test::isAlive(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
}

} // namespace
} // namespace tallix
