// Folders a clearing moved aside and did not get to delete (Tallix quit meanwhile) are
// finished at the next start, a background start included, once per record file and once the
// first frames are up; a quit stops that run and leaves the rest to the start after. One that
// still cannot go is shown on the page of a main window opened later, as long as it is there.
#include "DelegateFixture.h"

#include "core/cleanup/CleanupState.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/reading/GitClient.h"
#include "support/Mounts.h"
#include "support/MovedAside.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/cleanup/StorageRecoveryView.h"
#include "ui/main/BranchesRootView.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/main/MainRootView.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>

#include <cerrno>
#include <sys/mount.h>

namespace tallix::test {
namespace {

class LeftoverRemovalsTest : public DelegateTest {
  protected:
    QString pendingFile = dir.filePath(QStringLiteral("support/pending-removals.json"));
    PendingRemovals pending{pendingFile};

    // A folder with a file (or more), moved aside and noted as a clearing leaves it; held when
    // a clearing of this process is deleting it.
    FolderRemoval::MovedFolder leftover(const QString& name, int files = 1, bool held = false) {
        const QString folder = dir.filePath(QStringLiteral("work/") + name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < files; ++i) {
            const QString sub = i == 0 ? folder : folder + QStringLiteral("/d") + QString::number(i / 100);
            EXPECT_TRUE(QDir().mkpath(sub));
            QFile file(sub + (i == 0 ? QStringLiteral("/file.txt") : QStringLiteral("/f%1").arg(i)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x\n");
        }
        return moveAsideAndNote(folder, pending, held);
    }

    static int filesUnder(const QString& folder) {
        int count = 0;
        for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext(); it.next())
            ++count;
        return count;
    }

    // A folder the launch cannot delete: a filesystem is mounted inside. Empty when mounting
    // is not allowed here.
    std::optional<FolderRemoval::MovedFolder> stuckLeftover() {
        const FolderRemoval::MovedFolder stuck = leftover(QStringLiteral("stuck"));
        const QString mountPoint = stuck.path + QStringLiteral("/mnt");
        EXPECT_TRUE(QDir().mkpath(mountPoint));
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0) {
            EXPECT_EQ(errno, EPERM) << qt_error_string(errno).toStdString();
            return std::nullopt;
        }
        return stuck;
    }

    // The main window's page, once the window is open.
    BranchesRootView* page() const {
        BranchesWindowController* window = delegate ? delegate->branchesWindowController() : nullptr;
        return window ? window->content()->page() : nullptr;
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
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    const std::optional<FolderRemoval::MovedFolder> stuckFolder = stuckLeftover();
    if (!stuckFolder)
        GTEST_SKIP() << "mounting is not allowed here";
    const FolderRemoval::MovedFolder stuck = *stuckFolder;
    const QString mountPoint = stuck.path + QStringLiteral("/mnt");
    // Listed after the stuck one, so it goes only once the stuck one was tried.
    const FolderRemoval::MovedFolder gone = leftover(QStringLiteral("gone"));

    AppDelegate& d = launch({QStringLiteral("--background")}, leftoverDependencies());
    ASSERT_TRUE(spinUntil([&] { return !QFileInfo::exists(gone.path); }));
    ASSERT_TRUE(spinUntil([&] { return sweepEnded(); }));
    EXPECT_TRUE(QFileInfo::exists(mountPoint));
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{stuck.path, stuck.inode}}));

    // Noted after the launch's run by a clearing that is deleting it: not swept by the window's
    // scanner, nor listed.
    const FolderRemoval::MovedFolder later = leftover(QStringLiteral("later"), 1, true);
    d.presentMainWindow(MainPageDestination::resources);
    ASSERT_NE(d.branchesWindowController(), nullptr);
    BranchesStore* store = d.branchesWindowController()->store();
    EXPECT_TRUE(spinUntil([&] { return CleanupState::of(*store).stuckRemovals == QStringList{stuck.path}; }));
    EXPECT_TRUE(spinUntil([&] { return !store->isScanning() && store->hasMeasuredToolStorage(); }));
    EXPECT_TRUE(QFileInfo::exists(later.path + QStringLiteral("/file.txt")));
    EXPECT_EQ(pending.entries(),
              (QList<PendingRemovals::Entry>{{stuck.path, stuck.inode}, {later.path, later.inode}}));
}

TEST_F(LeftoverRemovalsTest, OneThatStaysIsShownOnTheMainWindowsPageUntilItIsGone) {
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(dir.path()); });
    const std::optional<FolderRemoval::MovedFolder> stuck = stuckLeftover();
    if (!stuck)
        GTEST_SKIP() << "mounting is not allowed here";

    AppDelegate& d = launch({QStringLiteral("--background")}, leftoverDependencies());
    ASSERT_TRUE(spinUntil([&] { return sweepEnded(); }));
    d.reopen(LaunchOptions::parse({QStringLiteral("--show-main")}));
    ASSERT_NE(page(), nullptr);
    StorageRecoveryView* recovery = page()->recoveryView();
    ASSERT_NE(recovery, nullptr);
    ASSERT_TRUE(spinUntil([&] { return recovery->leftovers() == QStringList{stuck->path}; }));
    EXPECT_EQ(
        recovery->leftoverLines(),
        QStringList{QStringLiteral("Some files of an earlier cleanup couldn't be deleted. They are in ") +
                    stuck->path + u'.'});
    EXPECT_TRUE(recovery->isVisibleTo(page()));
    QStringList revealed;
    page()->branchesModel()->actions().revealLeftAside =
        [&](const QString& path, const std::function<void()>&) { revealed.append(path); };
    ASSERT_EQ(recovery->showLeftoverButtons().size(), 1);
    EXPECT_EQ(recovery->showLeftoverButtons().first()->text(), "Show in Files");
    recovery->showLeftoverButtons().first()->click();
    EXPECT_EQ(revealed, QStringList{stuck->path});

    // Deleted by hand: gone from the page at the next load.
    unmountEverythingUnder(dir.path());
    ASSERT_TRUE(QDir(stuck->path).removeRecursively());
    d.branchesWindowController()->window()->close();
    ASSERT_TRUE(spinUntil([&] { return d.branchesWindowController() == nullptr; }));
    d.reopen(LaunchOptions::parse({QStringLiteral("--show-main")}));
    ASSERT_NE(page(), nullptr);
    BranchesStore* store = d.branchesWindowController()->store();
    ASSERT_TRUE(spinUntil([&] { return !store->isScanning() && store->hasMeasuredToolStorage(); }));
    EXPECT_TRUE(store->snapshot().stuckRemovals.isEmpty());
    EXPECT_TRUE(page()->recoveryView()->leftovers().isEmpty());
    EXPECT_TRUE(page()->recoveryView()->showLeftoverButtons().isEmpty());
}

TEST_F(LeftoverRemovalsTest, AQuitRightAfterTheStartLeavesTheFolderToTheNextStart) {
    const FolderRemoval::MovedFolder big = leftover(QStringLiteral("big"), 2000);
    ASSERT_EQ(filesUnder(big.path), 2000);

    delegate = std::make_unique<AppDelegate>(LaunchOptions::parse({QStringLiteral("--background")}),
                                             leftoverDependencies());
    delegate->applicationDidFinishLaunching();
    delegate->quit();
    ASSERT_TRUE(spinUntil([&] { return sweepEnded(); }));
    EXPECT_EQ(filesUnder(big.path), 2000);
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{big.path, big.inode}}));

    // The next start's run.
    EXPECT_TRUE(await(pending.finish()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(big.path));
    EXPECT_TRUE(pending.entries().isEmpty());
}

} // namespace
} // namespace tallix::test
