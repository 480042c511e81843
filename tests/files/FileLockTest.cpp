#include "core/files/FileLock.h"

#include "files/FileKinds.h"
#include "support/LockHolder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

using namespace tallix;
using test::LockHolder;

namespace {

// Who holds a lock file's lock, and lets it go.
struct FileLockHolderCase {
    const char* name;
    std::function<std::function<void()>(const QString& lockFile)> hold; // gives its letting go
};

void PrintTo(const FileLockHolderCase& c, std::ostream* out) {
    *out << c.name;
}

class FileLockHolders : public ::testing::TestWithParam<FileLockHolderCase> {};

// A path where no lock of ours can be, and what it is.
struct FileLockRefusedCase {
    const char* name;
    std::function<QString(const test::FileKinds&)> path;
};

void PrintTo(const FileLockRefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class FileLockRefused : public ::testing::TestWithParam<FileLockRefusedCase> {};

} // namespace

TEST_P(FileLockHolders, HeldUntilItsHolderLetsGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    EXPECT_FALSE(FileLock::isHeld(lockFile)) << "a missing lock file";

    const std::function<void()> letGo = GetParam().hold(lockFile);
    ASSERT_TRUE(letGo);
    EXPECT_TRUE(FileLock::isHeld(lockFile));
    EXPECT_FALSE(FileLock::take(lockFile, FileLock::Wait::no).lock.has_value());

    letGo();
    EXPECT_FALSE(FileLock::isHeld(lockFile));
    EXPECT_TRUE(FileLock::take(lockFile, FileLock::Wait::no).lock.has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, FileLockHolders,
                         ::testing::Values(
                             // However the other process ends, its lock goes with it.
                             FileLockHolderCase{"AnotherProcess",
                                                [](const QString& lockFile) -> std::function<void()> {
                                                    auto holder = std::make_shared<LockHolder>(lockFile);
                                                    if (holder->pid <= 0)
                                                        return {};
                                                    return [holder] { holder->end(); };
                                                }},
                             FileLockHolderCase{"AnotherTakeInThisProcess",
                                                [](const QString& lockFile) -> std::function<void()> {
                                                    auto first = std::make_shared<std::optional<FileLock>>(
                                                        FileLock::take(lockFile).lock);
                                                    if (!first->has_value())
                                                        return {};
                                                    return [first] { first->reset(); };
                                                }}));

TEST_P(FileLockRefused, OnlyARegularFileOfItsOwnServesAndAnythingElseIsNotBusy) {
    test::FileKinds files;
    ASSERT_NO_FATAL_FAILURE(files.make());
    const FileLock::Taken taken = FileLock::take(GetParam().path(files));
    EXPECT_FALSE(taken.lock.has_value());
    EXPECT_FALSE(taken.busy) << "nobody holds it: trying again changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileLockRefused,
    ::testing::Values(
        FileLockRefusedCase{"ALinkIsNeverFollowed", [](const test::FileKinds& files) { return files.link; }},
        FileLockRefusedCase{"AFIFOMustNotBlockTheTake",
                            [](const test::FileKinds& files) { return files.fifo; }},
        FileLockRefusedCase{"AFolder", [](const test::FileKinds& files) { return files.dir.path(); }},
        FileLockRefusedCase{"NoFolderToMakeItIn", [](const test::FileKinds& files) {
                                return files.dir.filePath(QStringLiteral("no/folder"));
                            }}));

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
