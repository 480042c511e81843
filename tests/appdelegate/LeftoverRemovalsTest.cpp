// Folders a clearing moved aside and did not get to delete (Tallix quit meanwhile) are
// finished at the next start, a background start included, once per record file; one that
// still cannot go is listed in the cleanup panel of a main window opened later.
#include "DelegateFixture.h"

#include "core/cleanup/CleanupState.h"
#include "core/git/FolderRemoval.h"
#include "core/git/GitClient.h"
#include "core/git/PendingRemovals.h"
#include "support/Mounts.h"
#include "ui/main/BranchesWindowController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <sys/mount.h>

namespace tallix::test {
namespace {

class LeftoverRemovalsTest : public DelegateTest {
  protected:
    QString pendingFile = dir.filePath(QStringLiteral("support/pending-removals.json"));
    PendingRemovals pending{pendingFile};

    // A folder with a file, moved aside and noted as a clearing leaves it; held when a clearing
    // of this process is deleting it.
    FolderRemoval::MovedFolder leftover(const QString& name, bool held = false) {
        const QString folder = dir.filePath(QStringLiteral("work/") + name);
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/file.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x\n");
        file.close();
        const FolderRemoval::MoveResult move = FolderRemoval::moveAside(folder);
        EXPECT_TRUE(move.moved) << move.failure.toStdString();
        const FolderRemoval::MovedFolder moved = move.moved.value_or(FolderRemoval::MovedFolder{});
        if (held)
            pending.addHeld({moved.path, moved.inode});
        else
            pending.add({moved.path, moved.inode});
        return moved;
    }

    AppDelegate::Dependencies leftoverDependencies() {
        AppDelegate::Dependencies d = dependencies();
        d.pendingRemovalsFile = pendingFile;
        // The main window's store over a real scanner of this test's own folders and record.
        d.makeWorkspaceScanner = [this](std::function<QStringList()> addedFolders) {
            BranchesScanner::Environment environment;
            environment.home = dir.filePath(QStringLiteral("home"));
            environment.cacheFile = dir.filePath(QStringLiteral("caches/branches-v1.json"));
            environment.deletionLogFile = dir.filePath(QStringLiteral("support/branch-deletions.json"));
            environment.git = GitClient::find();
            environment.addedFolders = std::move(addedFolders);
            environment.processes = [] { return std::optional(QList<WorkProcess>()); };
            environment.measureToolStorage =
                [](QString, CancelToken) -> QCoro::Task<QList<ToolStorageEntry>> { co_return {}; };
            environment.pendingRemovalsFile = pendingFile;
            return std::make_unique<BranchesScanner>(std::move(environment));
        };
        return d;
    }

    // The launch's run of the record is over: nothing of it is left on the pool.
    bool sweepEnded() const { return pending.finishOnce().isFinished(); }
};

TEST_F(LeftoverRemovalsTest, ABackgroundStartFinishesTheFoldersLeftAside) {
    const FolderRemoval::MovedFolder first = leftover(QStringLiteral("one"));
    const FolderRemoval::MovedFolder second = leftover(QStringLiteral("two"));
    ASSERT_EQ(pending.entries().size(), 2);

    AppDelegate& d = launch({QStringLiteral("--background")}, leftoverDependencies());
    EXPECT_EQ(d.branchesWindowController(), nullptr);
    ASSERT_TRUE(spinUntil([&] { return pending.entries().isEmpty(); }));
    EXPECT_FALSE(QFileInfo::exists(first.path));
    EXPECT_FALSE(QFileInfo::exists(second.path));
    EXPECT_TRUE(spinUntil([&] { return sweepEnded(); }));
}

TEST_F(LeftoverRemovalsTest, OneThatStaysIsListedByAMainWindowOpenedLaterWhichSweepsNothingAgain) {
    // Something inside that deleting may not enter: a filesystem mounted there.
    const FolderRemoval::MovedFolder stuck = leftover(QStringLiteral("stuck"));
    const QString mountPoint = stuck.path + QStringLiteral("/mnt");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0) {
        if (errno == EPERM)
            GTEST_SKIP() << "mounting is not allowed here";
        FAIL() << "mount: " << qt_error_string(errno).toStdString();
    }
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    // Listed after the stuck one, so it goes only once the stuck one was tried.
    const FolderRemoval::MovedFolder gone = leftover(QStringLiteral("gone"));

    AppDelegate& d = launch({QStringLiteral("--background")}, leftoverDependencies());
    ASSERT_TRUE(spinUntil([&] { return !QFileInfo::exists(gone.path); }));
    ASSERT_TRUE(spinUntil([&] { return sweepEnded(); }));
    EXPECT_TRUE(QFileInfo::exists(mountPoint));
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{stuck.path, stuck.inode}}));

    // Noted after the launch's run by a clearing that is deleting it: not swept by the window's
    // scanner, nor listed.
    const FolderRemoval::MovedFolder later = leftover(QStringLiteral("later"), true);
    d.presentMainWindow(MainPageDestination::resources);
    ASSERT_NE(d.branchesWindowController(), nullptr);
    BranchesStore* store = d.branchesWindowController()->store();
    EXPECT_TRUE(spinUntil([&] { return CleanupState::of(*store).stuckRemovals == QStringList{stuck.path}; }));
    EXPECT_TRUE(spinUntil([&] { return !store->isScanning() && store->hasMeasuredToolStorage(); }));
    EXPECT_TRUE(QFileInfo::exists(later.path + QStringLiteral("/file.txt")));
    EXPECT_EQ(pending.entries(),
              (QList<PendingRemovals::Entry>{{stuck.path, stuck.inode}, {later.path, later.inode}}));
}

} // namespace
} // namespace tallix::test
