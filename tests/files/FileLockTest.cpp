#include "core/files/FileLock.h"

#include "files/FileKinds.h"
#include "support/LockHolder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace tallix;
using test::LockHolder;

TEST(FileLock, HeldByAnotherProcessUntilItEndsHoweverItEnds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    EXPECT_FALSE(FileLock::isHeld(lockFile)) << "a missing lock file";

    LockHolder holder(lockFile);
    ASSERT_GT(holder.pid, 0);
    EXPECT_TRUE(FileLock::isHeld(lockFile));
    EXPECT_FALSE(FileLock::take(lockFile, FileLock::Wait::no).lock.has_value());

    holder.end();
    EXPECT_FALSE(FileLock::isHeld(lockFile));
    EXPECT_TRUE(FileLock::take(lockFile, FileLock::Wait::no).lock.has_value());
}

TEST(FileLock, TwoTakesInOneProcessExcludeEachOther) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    std::optional<FileLock> first = FileLock::take(lockFile).lock;
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(FileLock::take(lockFile, FileLock::Wait::no).lock.has_value());
    EXPECT_TRUE(FileLock::isHeld(lockFile));
    first.reset();
    EXPECT_TRUE(FileLock::take(lockFile, FileLock::Wait::no).lock.has_value());
}

TEST(FileLock, OnlyARegularFileOfItsOwnServes) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());
    EXPECT_FALSE(FileLock::take(files.link).lock.has_value()) << "a link is never followed";
    EXPECT_FALSE(FileLock::take(files.fifo).lock.has_value()) << "a FIFO must not block the take";
    EXPECT_FALSE(FileLock::take(files.dir.path()).lock.has_value());
    EXPECT_FALSE(FileLock::take(files.dir.filePath(QStringLiteral("no/folder"))).lock.has_value());
}

// The holder never lets go while stopped: only the bound can end the wait.
TEST(FileLock, AWaitEndsByItsBoundWhileTheHolderIsStopped) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    LockHolder holder(lockFile);
    ASSERT_TRUE(holder.stop());
    const test::LongestLockWait shortWait(std::chrono::milliseconds(20));

    for (const FileLock::Wait wait : {FileLock::Wait::bounded, FileLock::Wait::no}) {
        const FileLock::Taken taken = FileLock::take(lockFile, wait);
        EXPECT_FALSE(taken.lock.has_value());
        EXPECT_TRUE(taken.busy) << "another Tallix is busy, worth another try";
    }
    const FileLock::Taken longer = FileLock::take(lockFile, std::chrono::hours(1));
    EXPECT_TRUE(longer.busy) << "no take waits past the process's bound";

    holder.end();
    const FileLock::Taken freed = FileLock::take(lockFile);
    EXPECT_TRUE(freed.lock.has_value());
    EXPECT_FALSE(freed.busy);
}

TEST(FileLock, AQuitEndsEveryWait) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    LockHolder holder(lockFile);
    ASSERT_TRUE(holder.stop());
    const test::LongestLockWait longWait(std::chrono::hours(1));

    // Waiting already or not yet when the quit begins: either way it ends, busy.
    FileLock::Taken waited;
    std::thread waiter([&] { waited = FileLock::take(lockFile); });
    FileLock::setWaitsEnded(true);
    waiter.join();
    const FileLock::Taken afterQuit = FileLock::take(lockFile);
    FileLock::setWaitsEnded(false);
    EXPECT_TRUE(waited.busy);
    EXPECT_FALSE(waited.lock.has_value());
    EXPECT_TRUE(afterQuit.busy);
}

TEST(FileLock, AFileThatIsNoLockIsNotBusy) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());
    EXPECT_FALSE(FileLock::take(files.fifo).busy);
    EXPECT_FALSE(FileLock::take(files.dir.filePath(QStringLiteral("no/folder"))).busy);
}
