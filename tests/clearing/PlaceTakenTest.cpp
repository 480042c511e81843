// A worktree a clearing cut short moved aside, whose place the user took again before the next
// start (a new folder of the same name): it stays aside, and both its row and the line of the
// folders left aside (its paths in the snapshot) say it was kept aside because something is at its place now.
#include "clearing/ClearingScene.h"

#include "core/branches/BoardText.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

TEST(PlaceTakenTest, AWorktreeKeptAsideBecauseItsPlaceIsTakenSaysSo) {
    ClearingScene scene;
    const PendingRemovals pending(scene.support + QStringLiteral("/pending-removals.json"));
    scene.makeClone();
    const QString folder = scene.root + QStringLiteral("/wt");
    scene.mergedBranch(QStringLiteral("done"));
    scene.addWorktree(folder, QStringLiteral("done"));
    const QString rowID = item(scene.repository, "worktree", folder);
    // Noted and moved as a clearing does before git's remove; Tallix ended there.
    const FolderRemoval::MovedFolder moved = *FolderRemoval::moveAside(folder).moved;
    ASSERT_EQ(pending.add({moved.path, moved.inode, folder, scene.repository}), std::nullopt);
    writeFile(folder + QStringLiteral("/mine.txt"), "the user's new folder\n");

    await(pending.finishOnce({}, {}, GitClient(QStringLiteral("/usr/bin/git"))).result());
    BranchesScanner scanner(scene.clearingEnvironment());
    scene.scan(scanner);
    const BranchesSnapshot snapshot = scanner.currentSnapshot();
    EXPECT_TRUE(QFileInfo::exists(moved.path + QStringLiteral("/done.txt")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/mine.txt")));
    ASSERT_EQ(snapshot.stuckRemovals, QStringList{moved.path});
    EXPECT_EQ(snapshot.placesTaken, (QMap<QString, QString>{{moved.path, folder}}));

    const WorkItem* row = test::row(snapshot, rowID);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->eligibility().isEligible());
    const std::optional<BoardText::Reason> reason = BoardText::reason(*row);
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(reason->text, QStringLiteral("Kept aside: something is at its place now"));
}

} // namespace
} // namespace tallix
