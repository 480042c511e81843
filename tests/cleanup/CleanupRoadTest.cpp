// The cleanup road end to end, on real repositories with git, a real scanner and store and
// the sheets: a merged worktree whose ignored node_modules holds 50,000 files and a link to
// a folder outside is cleared from the clear review (its folder moved aside and deleted in
// the background, the disk read again once it is gone, the outside folder untouched), a
// dirty worktree and a moved branch are refused with their sentences, Restore Cleared Items
// brings the branch and worktree back; and a quit in the middle of a deletion is finished
// at the next start.
#include "cleanup/CleanupScene.h"
#include "support/HangGuard.h"

#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesPresentation.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/format/Formatting.h"
#include "core/git/clearing/PendingRemovals.h"
#include "ui/cleanup/CleanupProgressView.h"
#include "ui/cleanup/ClearReviewSheet.h"

#include "support/AwaitTask.h"

#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>

namespace tallix {
namespace {

using namespace test;

class CleanupRoadTest : public ::testing::Test {
  protected:
    CleanupScene scene;
    QString pendingFile = scene.support + QStringLiteral("/pending-removals.json");

    QString id(const char* kind, const QString& name) const { return item(scene.repository, kind, name); }
};

// What the store's disk reads saw: whether a cleared folder was still being deleted.
struct DiskReads {
    std::mutex lock;
    int total = 0;
    int whileDeleting = 0;
    int afterDeleting = 0;
};

TEST_F(CleanupRoadTest, ClearingAMergedWorktreeFreesItsFolderInTheBackgroundAndRestoringBringsItBack) {
    scene.makeClone();
    scene.ignoreNodeModules();
    const QString featureTip = scene.mergedBranch(QStringLiteral("feature"));
    scene.mergedBranch(QStringLiteral("dirty"));
    scene.mergedBranch(QStringLiteral("moved"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.mergedWorktreeWithCache(QStringLiteral("feature"), 50000);
    const QString dirty = scene.root + QStringLiteral("/wt-dirty");
    scene.addWorktree(dirty, QStringLiteral("dirty"));

    auto reads = std::make_shared<DiskReads>();
    BranchesStore::Dependencies d;
    d.defaults =
        std::make_shared<QSettings>(scene.root + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
    d.scanner = std::make_shared<BranchesScanner>(scene.clearingEnvironment());
    d.diskPath = scene.root;
    d.clock = scene.clock;
    d.readDiskSpace = [reads, root = scene.root](const QString&) {
        const bool deleting = !QDir(root)
                                   .entryList({QStringLiteral(".tallix-removing-*")},
                                              QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)
                                   .isEmpty();
        const std::lock_guard guard(reads->lock);
        ++reads->total;
        (deleting ? reads->whileDeleting : reads->afterDeleting) += 1;
        return std::optional(DiskSpace{100000000000, 40000000000});
    };
    BranchesStore store(std::move(d));

    // A scan that has measured the worktree.
    store.startScan(false);
    const auto measured = [&] {
        for (const WorkItem& row : store.snapshot().items)
            if (row.worktreePath == folder && row.size)
                return store.snapshot().activity == BranchesActivity::idle();
        return false;
    };
    ASSERT_TRUE(spinUntil(measured, test::hangGuardMs));
    const BranchesBoard board =
        BranchesBoard::make(store.snapshot(), QString(), std::nullopt, scene.clock->now());
    QStringList safeIDs;
    for (const WorkItem& row : board.safeToClear)
        safeIDs.append(row.id);
    const QStringList wanted{id("worktree", folder), id("worktree", dirty),
                             id("branch", QStringLiteral("moved"))};
    for (const QString& row : wanted)
        ASSERT_TRUE(safeIDs.contains(row)) << row.toStdString();
    const qint64 folderBytes = [&] {
        for (const WorkItem& row : board.safeToClear)
            if (row.worktreePath == folder)
                return row.size->totalBytes;
        return qint64(0);
    }();
    EXPECT_GT(folderBytes, 50000 * 64);

    // Reviewed, then changed: the dirty worktree gets an edit, the moved branch a commit.
    QList<WorkItem> reviewed;
    for (const WorkItem& row : board.safeToClear)
        if (wanted.contains(row.id))
            reviewed.append(row);
    writeFile(dirty + QStringLiteral("/dirty.txt"), "edited\n");
    scene.checkout(QStringLiteral("moved"));
    commit(scene.app, {{QStringLiteral("more.txt"), "more\n"}}, QStringLiteral("more"));
    scene.checkout(QStringLiteral("main"));

    // Confirmed in the clear review with everything ticked.
    ClearSelection all;
    for (const WorkItem& row : std::as_const(reviewed))
        all.chosen.insert(row.id);
    ClearReviewSheet review(
        ClearReviewReading({QUuid::createUuid(), reviewed, all, scene.clock->now()}), store.diskSpace(),
        [&](const QList<WorkItem>& items) { store.startDelete(items); }, [] {});
    EXPECT_EQ(review.clearButton()->text(), "Clear 3 Items");
    bool deletingWhenDone = false;
    QObject::connect(&store, &BranchesStore::resultMessageChanged, &store, [&] {
        if (store.resultMessage())
            deletingWhenDone = !scene.asideFolders().isEmpty();
    });
    CleanupProgressView sheet(&store, [] {});
    review.clearButton()->click();
    ASSERT_TRUE(store.isDeleting());
    ASSERT_TRUE(spinUntil([&] { return !store.isDeleting() && store.resultMessage(); }, 120000));

    // The result came while the folder was still being deleted; the disk was read again once it was gone.
    EXPECT_TRUE(deletingWhenDone) << "the record was kept before the deletion ended";
    ASSERT_TRUE(spinUntil(
        [&] {
            const std::lock_guard guard(reads->lock);
            // The note goes once the folder has: wait for both, not for the folder alone.
            return reads->afterDeleting > 0 && scene.asideFolders().isEmpty() &&
                   PendingRemovals(pendingFile).entries().isEmpty();
        },
        test::hangGuardMs));

    EXPECT_EQ(sheet.bodyLabel(), "Needs attention");
    // The refusals in the order of the review.
    QStringList lines = sheet.resultText().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.takeFirst(), "Deleted feature.");
    lines.sort();
    EXPECT_EQ(lines, (QStringList{
                         "dirty wasn't deleted. Files in it changed since you reviewed it. Check it again.",
                         "moved wasn't deleted. It has new commits since you reviewed it. Check it again."}));
    EXPECT_EQ(sheet.shown().freedLine(), QStringLiteral("Freed about ") + Formatting::fileCount(folderBytes));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(scene.hasBranch(QStringLiteral("feature")));
    EXPECT_TRUE(QFileInfo::exists(scene.outside + QStringLiteral("/keep.txt")))
        << "the link was not followed";
    EXPECT_TRUE(QFileInfo::exists(dirty + QStringLiteral("/dirty.txt")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("dirty")));
    EXPECT_TRUE(scene.hasBranch(QStringLiteral("moved")));
    ASSERT_EQ(store.snapshot().deletions.size(), 1);
    EXPECT_EQ(BranchesPresentation::restorable(store.snapshot().deletions, scene.clock->now()).size(), 1);

    // Restore Cleared Items: the branch at its tip, the worktree back, the record off the list.
    ASSERT_EQ(sheet.firstButton()->text(), "Restore Cleared Items");
    sheet.firstButton()->click();
    ASSERT_TRUE(spinUntil([&] { return !store.isDeleting() && store.resultMessage(); }, 120000));
    EXPECT_EQ(sheet.resultText(), "Restored. Caches and ignored files don't come back.");
    EXPECT_EQ(scene.tipOf(QStringLiteral("feature")), featureTip);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/feature.txt")));
    EXPECT_TRUE(scene.worktrees().contains(QStringLiteral("worktree ") + folder + u'\n'));
    EXPECT_TRUE(store.snapshot().deletions.isEmpty());
    EXPECT_EQ(scene.logOnDisk(), QList<DeletionRecord>());
}

TEST_F(CleanupRoadTest, AQuitInTheMiddleOfADeletionIsFinishedAtTheNextStart) {
    scene.makeClone();
    scene.ignoreNodeModules();
    scene.mergedBranch(QStringLiteral("feature"));
    scene.push(QStringLiteral("main"));
    const QString folder = scene.mergedWorktreeWithCache(QStringLiteral("feature"), 50000);

    QProcess child;
    child.start(QStringLiteral(TALLIX_CLEANUP_CHILD),
                {scene.app, scene.home, scene.cacheFile, scene.logFile, pendingFile});
    ASSERT_TRUE(child.waitForFinished(test::hangGuardMs)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit)
        << "exit " << child.exitCode() << ": " << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), SIGKILL);

    // Cut short: the folder stands aside, noted, and the record is kept.
    EXPECT_FALSE(QFileInfo::exists(folder));
    ASSERT_EQ(scene.asideFolders().size(), 1);
    ASSERT_EQ(PendingRemovals(pendingFile).entries().size(), 1);
    ASSERT_TRUE(scene.logOnDisk());
    EXPECT_EQ(scene.logOnDisk()->size(), 1);

    // The next start's run finishes it. The run waits for a disk's answer only so long; a
    // deletion under way goes on past that wait, holding its entry until it ends.
    await(PendingRemovals(pendingFile).finishOnce().result());
    EXPECT_TRUE(tallix::test::spinUntil(
        [&] { return scene.asideFolders().isEmpty() && PendingRemovals(pendingFile).entries().isEmpty(); }));
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    EXPECT_TRUE(scanner.currentSnapshot().stuckRemovals.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(scene.outside + QStringLiteral("/keep.txt")));
    EXPECT_EQ(scanner.currentSnapshot().deletions.size(), 1) << "still restorable";
}

} // namespace
} // namespace tallix
