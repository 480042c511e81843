// A cleared worktree folder is moved aside and deleted in the background: the clearing's
// record is written without waiting for the deletion, the scanner says when the deletions
// are over, and a deletion cut short is finished from the pending removals. Each scan lists
// the folders left aside that no removal of the process works on, and sweeps none.
#include "clearing/ClearingScene.h"

#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/WorkDeleter.h"
#include "support/HangGuard.h"
#include "support/Mounts.h"
#include "support/MovedAside.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <cerrno>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace tallix {
namespace {

using namespace test;

class BackgroundRemovalTest : public ::testing::Test {
  protected:
    ClearingScene scene;
    QString folder = scene.root + QStringLiteral("/wt");
    QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");

    // A merged worktree holding an ignored cache of some files.
    WorkItem mergedWorktree(BranchesScanner& scanner) {
        scene.makeClone();
        writeFile(scene.app + QStringLiteral("/.gitignore"), "node_modules/\n");
        commit(scene.app, {{QStringLiteral(".gitignore"), "node_modules/\n"}}, QStringLiteral("ignore"));
        scene.mergedBranch(QStringLiteral("feature"));
        scene.push(QStringLiteral("main"));
        scene.addWorktree(folder, QStringLiteral("feature"));
        for (int i = 0; i < 200; ++i)
            writeFile(folder + QStringLiteral("/node_modules/p%1/index.js").arg(i / 20) + QString::number(i),
                      "x\n");
        scene.scan(scanner);
        const QList<WorkItem> rows = scene.review(scanner, {item(scene.repository, "worktree", folder)});
        return rows.value(0);
    }

    // A folder of some files moved aside and noted, as a clearing cut short leaves it.
    FolderRemoval::MovedFolder leftAside(const QString& name, int files = 1, bool held = false) const {
        const QString path = scene.root + u'/' + name;
        for (int i = 0; i < files; ++i)
            writeFile(path + QStringLiteral("/d%1/f%2").arg(i / 20).arg(i), "x\n");
        return moveAsideAndNote(path, PendingRemovals(pendingFile), held);
    }

    static int filesUnder(const QString& folder) {
        int count = 0;
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();
             it.next())
            ++count;
        return count;
    }

    QStringList asideFolders() const {
        return QDir(scene.root)
            .entryList({FolderRemoval::asidePrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(BackgroundRemovalTest, TheDeleterHandsTheMovedFolderOverBeforeDeletingIt) {
    BranchesScanner scanner(scene.clearingEnvironment());
    const WorkItem row = mergedWorktree(scanner);
    ASSERT_EQ(row.status(), WorkStatus::merged);
    const PendingRemovals pending(pendingFile);

    QList<FolderRemoval::MovedFolder> handed;
    const DeletionOutcome outcome = await(WorkDeleter::perform(
        GitClient(QStringLiteral("/usr/bin/git")), row, row.repositoryID, scene.clock->now(), pending,
        [&](const FolderRemoval::MovedFolder& moved) { handed.append(moved); }));
    ASSERT_EQ(outcome.kind(), DeletionOutcome::Kind::deleted) << outcome.reason().toStdString();
    EXPECT_EQ(outcome.record()->worktreePath, folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_EQ(handed.size(), 1);
    // Nothing was deleted yet: the folder stands aside, noted for a later start.
    EXPECT_TRUE(QFileInfo::exists(handed.first().path + QStringLiteral("/node_modules")));
    EXPECT_EQ(pending.entries(),
              (QList<PendingRemovals::Entry>{{handed.first().path, handed.first().inode}}));

    // A quit stops the deletion between two entries, which lets the folder go; what is left
    // stays noted...
    int entries = 0;
    EXPECT_FALSE(
        FolderRemoval::deleteTree(handed.first().path, handed.first().inode, [&] { return ++entries > 20; }));
    pending.release(handed.first().path);
    EXPECT_TRUE(QFileInfo::exists(handed.first().path));
    EXPECT_EQ(pending.entries().size(), 1);
    // ...and the next start finishes it.
    await(pending.finish());
    EXPECT_FALSE(QFileInfo::exists(handed.first().path));
    EXPECT_TRUE(pending.entries().isEmpty());
}

// The clearing's program ends on its own while the folders it cleared are still being deleted
// aside: each time it ends as it meant to, whatever the removal was doing, and the next start
// finishes what the removal left.
TEST_F(BackgroundRemovalTest, AProgramEndingWhileItsRemovalRunsEndsAsItMeantTo) {
    scene.makeClone();
    writeFile(scene.app + QStringLiteral("/.gitignore"), "node_modules/\n");
    commit(scene.app, {{QStringLiteral(".gitignore"), "node_modules/\n"}}, QStringLiteral("ignore"));
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        const QString branch = QStringLiteral("feature%1").arg(run);
        const QString cleared = scene.root + QStringLiteral("/wt%1").arg(run);
        scene.mergedBranch(branch);
        scene.push(QStringLiteral("main"));
        scene.addWorktree(cleared, branch);
        // Enough that the program ends before its removal does, most times.
        for (int i = 0; i < 3000; ++i)
            writeFile(cleared + QStringLiteral("/node_modules/p%1/f%2.js").arg(i / 50).arg(i), "x\n");

        QProcess child;
        child.start(QStringLiteral(TALLIX_CLEARING_CHILD),
                    {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile,
                     QStringLiteral("/usr/bin/git")});
        ASSERT_TRUE(child.waitForFinished(hangGuardMs));
        const std::string said = child.readAllStandardError().toStdString();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << said;
        EXPECT_EQ(child.exitCode(), 3) << said;
        EXPECT_NE(said.find(": deleted"), std::string::npos) << said;
        EXPECT_FALSE(QFileInfo::exists(cleared));

        await(PendingRemovals(pendingFile).finish());
        EXPECT_EQ(asideFolders(), QStringList());
        EXPECT_TRUE(PendingRemovals(pendingFile).entries().isEmpty());
    }
}

TEST_F(BackgroundRemovalTest, TheScannerSaysWhenTheClearedFoldersAreGone) {
    BranchesScanner scanner(scene.clearingEnvironment());
    const WorkItem row = mergedWorktree(scanner);
    const BranchesScanner::Clearing clearing = scene.clear(scanner, {row});
    ASSERT_EQ(clearing.outcomes.size(), 1);
    ASSERT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
    // The record is on disk whether or not the deletion has ended.
    ASSERT_TRUE(scene.logOnDisk());
    EXPECT_EQ(scene.logOnDisk()->size(), 1);

    await(scanner.removalsDone());
    EXPECT_TRUE(asideFolders().isEmpty());
    EXPECT_TRUE(PendingRemovals(pendingFile).entries().isEmpty());
    // Nor a lock file that showed the folder held to another Tallix.
    EXPECT_EQ(QDir(scene.support).entryList({QStringLiteral("pending-removals.json.held-*")}, QDir::Files),
              QStringList());
    // With nothing left it answers at once.
    await(scanner.removalsDone());
}

TEST_F(BackgroundRemovalTest, AFolderThatCannotBeDeletedWholeIsToldWithWhatItFreed) {
    BranchesScanner scanner(scene.clearingEnvironment());
    const WorkItem row = mergedWorktree(scanner);
    // Something in it that deleting may not touch: a filesystem mounted inside.
    const QString mountPoint = folder + QStringLiteral("/node_modules/mnt");
    QDir().mkpath(mountPoint);
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount here";
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(scene.root); });

    const BranchesScanner::Clearing clearing = scene.clear(scanner, {row});
    ASSERT_EQ(clearing.outcomes.size(), 1);
    ASSERT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
    await(scanner.removalsDone());
    const QList<BranchesScanner::LeftBehind> left = scanner.takeLeftBehind();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().worktreePath, folder);
    EXPECT_EQ(asideFolders(), QStringList{QFileInfo(left.first().path).fileName()});
    EXPECT_GT(left.first().freedBytes, 0); // the 200 files beside the mount went
    EXPECT_EQ(PendingRemovals(pendingFile).entries().size(), 1);
    // Said once.
    EXPECT_TRUE(scanner.takeLeftBehind().isEmpty());
    // And from now on listed by every scan, the clearing's result gone or not.
    scene.scan(scanner);
    EXPECT_EQ(scanner.currentSnapshot().stuckRemovals, QStringList{left.first().path});
}

TEST_F(BackgroundRemovalTest, AFolderBoundInsideStaysAndIsToldAsLeftBehind) {
    BranchesScanner scanner(scene.clearingEnvironment());
    const WorkItem row = mergedWorktree(scanner);
    // mount --bind ~/shared <worktree>/node_modules/shared: the same filesystem.
    const QString shared = scene.root + QStringLiteral("/shared");
    writeFile(shared + QStringLiteral("/pkg/index.js"), "shared\n");
    const QString mountPoint = folder + QStringLiteral("/node_modules/shared");
    QDir().mkpath(mountPoint);
    if (const int error = bindMount(shared, mountPoint); error == EPERM)
        GTEST_SKIP() << "mounting is not allowed here";
    else
        ASSERT_EQ(error, 0) << qt_error_string(error).toStdString();
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(scene.root); });

    const BranchesScanner::Clearing clearing = scene.clear(scanner, {row});
    ASSERT_EQ(clearing.outcomes.size(), 1);
    ASSERT_EQ(clearing.outcomes.first().kind(), DeletionOutcome::Kind::deleted);
    await(scanner.removalsDone());
    EXPECT_TRUE(QFileInfo::exists(shared + QStringLiteral("/pkg/index.js")));
    const QList<BranchesScanner::LeftBehind> left = scanner.takeLeftBehind();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().worktreePath, folder);
    EXPECT_TRUE(QFileInfo::exists(left.first().path + QStringLiteral("/node_modules/shared/pkg/index.js")));
    EXPECT_EQ(PendingRemovals(pendingFile).entries().size(), 1);
}

TEST_F(BackgroundRemovalTest, AStoppedSweepKeepsTheRecordAndTheNextStartFinishesIt) {
    const PendingRemovals pending(pendingFile);
    const FolderRemoval::MovedFolder moved = leftAside(QStringLiteral("big"), 200);

    // Stopped between two entries, as a quit stops the launch's run.
    int asked = 0;
    EXPECT_TRUE(pending.finishNow([&] { return ++asked > 20; }).isEmpty()) << "cut short is not stuck";
    const int left = filesUnder(moved.path);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, 200);
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{moved.path, moved.inode}}));

    await(pending.finish());
    EXPECT_FALSE(QFileInfo::exists(moved.path));
    EXPECT_TRUE(pending.entries().isEmpty());
}

TEST_F(BackgroundRemovalTest, EachScanListsTheFoldersLeftAsideThatNothingDeletesAndSweepsNone) {
    const PendingRemovals pending(pendingFile);
    const FolderRemoval::MovedFolder stayed = leftAside(QStringLiteral("stayed"));
    const FolderRemoval::MovedFolder byHand = leftAside(QStringLiteral("byhand"));
    ASSERT_TRUE(QDir(byHand.path).removeRecursively());
    // One a clearing of this process is deleting now.
    const FolderRemoval::MovedFolder deleting = leftAside(QStringLiteral("deleting"), 1, true);

    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    ASSERT_FALSE(scene.published.isEmpty());
    EXPECT_EQ(scene.published.first().stuckRemovals, QStringList{stayed.path})
        << "read before the first publish";
    EXPECT_EQ(scanner.currentSnapshot().stuckRemovals, QStringList{stayed.path});

    // Its deletion ended with the folder still there: the next scan lists it.
    pending.release(deleting.path);
    scene.scan(scanner);
    EXPECT_EQ(scanner.currentSnapshot().stuckRemovals, (QStringList{stayed.path, deleting.path}));
    EXPECT_EQ(pending.entries().size(), 3) << "a scan sweeps nothing";
    EXPECT_TRUE(QFileInfo::exists(stayed.path + QStringLiteral("/d0/f0")));
}

TEST_F(BackgroundRemovalTest, WhatTheLaunchRunGivesUpOnIsListedOnceItEnds) {
    const PendingRemovals pending(pendingFile);
    // Something inside that deleting may not enter: a filesystem mounted there.
    const FolderRemoval::MovedFolder stuck = leftAside(QStringLiteral("stuck"));
    const QString mountPoint = stuck.path + QStringLiteral("/mnt");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=1m") != 0) {
        if (errno == EPERM)
            GTEST_SKIP() << "mounting is not allowed here";
        FAIL() << "mount: " << qt_error_string(errno).toStdString();
    }
    const auto unmount = qScopeGuard([&] { unmountEverythingUnder(scene.root); });
    const FolderRemoval::MovedFolder plain = leftAside(QStringLiteral("plain"), 50);

    // Asked for and put off, as at launch until the first frames are up: it takes them all.
    std::function<void()> start;
    const SharedTask<QList<PendingRemovals::Entry>> run =
        pending.finishOnce([&](std::function<void()> given) { start = std::move(given); });
    ASSERT_TRUE(start);
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_TRUE(scanner.currentSnapshot().stuckRemovals.isEmpty());
    EXPECT_EQ(pending.onceRun(), run);

    start();
    ASSERT_TRUE(spinUntil([&] { return run.isFinished(); }));
    EXPECT_FALSE(QFileInfo::exists(plain.path));
    // The scan had ended: the list read again went to its publisher.
    EXPECT_TRUE(spinUntil([&] {
        return !scene.published.isEmpty() && scene.published.last().stuckRemovals == QStringList{stuck.path};
    }));
    EXPECT_EQ(scanner.currentSnapshot().stuckRemovals, QStringList{stuck.path});
    EXPECT_EQ(pending.entries(), (QList<PendingRemovals::Entry>{{stuck.path, stuck.inode}}));
}

} // namespace
} // namespace tallix
