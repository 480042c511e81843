#include "core/files/OnceUnderLock.h"
#include "core/files/FileLock.h"

#include "support/LockHolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallix;

// Work there is none of counts as done without a lock; work whose lock another process holds
// waits for a later call; work runs once, also when the caller holds the lock itself.
TEST(OnceUnderLock, RunsOnceUnderTheLockAndOnlyWhenThereIsWork) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    OnceUnderLock once;
    int runs = 0;
    bool work = false;
    bool lockHeldWhileRunning = false;
    const auto anything = [&] { return work; };
    const auto count = [&] {
        ++runs;
        lockHeldWhileRunning = FileLock::isHeld(lockFile);
    };

    once.run(QStringLiteral("nothing"), lockFile, anything, count);
    work = true;
    once.run(QStringLiteral("nothing"), lockFile, anything, count);
    EXPECT_EQ(runs, 0) << "nothing to do counts as done";
    EXPECT_FALSE(QFile::exists(lockFile)) << "no lock taken while nothing is to do";

    {
        test::LockHolder another(lockFile);
        ASSERT_GT(another.pid, 0);
        once.run(QStringLiteral("busy"), lockFile, anything, count);
        EXPECT_EQ(runs, 0) << "another process holds the lock";
    }
    once.run(QStringLiteral("busy"), lockFile, anything, count);
    once.run(QStringLiteral("busy"), lockFile, anything, count);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(lockHeldWhileRunning);

    lockHeldWhileRunning = false;
    once.run(QStringLiteral("held"), dir.filePath(QStringLiteral("never.lock")), anything, count,
             OnceUnderLock::Lock::held);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("never.lock")))) << "the caller's own lock";
}
