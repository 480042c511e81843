#include "BoardFixtures.h"

#include "core/branches/BranchesBoard.h"
#include "core/branches/ClearGroup.h"
#include "core/branches/ClearSelection.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;
using namespace tallix::test;

namespace {

constexpr qint64 threeDays = 259200;

} // namespace

TEST(ClearGroup, FirstRuleThatHoldsWins) {
    struct {
        const char* name;
        WorkItem item;
        ClearGroup group;
    } cases[] = {
        {"BranchUsedAnHourAgoIsStillABranch", ItemBuilder().branch("b").usedAt(daysAgo(1.0 / 24)),
         ClearGroup::branches},
        {"GoneFolderUsedAnHourAgoIsARecord",
         ItemBuilder().worktree("/r/a").merged().gone().usedAt(daysAgo(1.0 / 24)), ClearGroup::records},
        {"FolderWithoutUseIsQuiet", ItemBuilder().worktree("/r/a").merged(), ClearGroup::quiet},
        {"ExactlyThreeDaysIsQuiet", ItemBuilder().worktree("/r/a").usedAt(boardNow.addSecs(-threeDays)),
         ClearGroup::quiet},
        {"ASecondLaterIsRecent", ItemBuilder().worktree("/r/a").usedAt(boardNow.addSecs(-threeDays + 1)),
         ClearGroup::recent},
        {"UseInTheFutureIsRecent", ItemBuilder().worktree("/r/a").usedAt(boardNow.addSecs(60)),
         ClearGroup::recent},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clearGroup(c.item, boardNow), c.group) << c.name;
}

TEST(ClearGroup, RawValuesAreExact) {
    for (const ClearGroup group : allClearGroups)
        EXPECT_EQ(clearGroup(rawValue(group)), group);
    EXPECT_EQ(rawValue(ClearGroup::records), QStringLiteral("records"));
    EXPECT_EQ(clearGroup(QStringLiteral("Quiet")), std::nullopt);
    EXPECT_EQ(clearGroup(QString()), std::nullopt);
}

TEST(ClearGroup, CardTitlesCountInTheSingularForOne) {
    EXPECT_EQ(ClearGroupText::cardTitle(ClearGroup::records, 1), QStringLiteral("1 leftover record"));
    EXPECT_EQ(ClearGroupText::cardTitle(ClearGroup::branches, 1),
              QStringLiteral("1 merged branch with no folder"));
    EXPECT_EQ(ClearGroupText::cardTitle(ClearGroup::recent, 4),
              QStringLiteral("4 merged, but used in the last 3 days"));
    EXPECT_EQ(ClearGroupText::explanation(ClearGroup::quiet),
              QStringLiteral("Nobody has used these for 3 days."));
}

TEST(ClearSelection, TicksAllButRecentAndReportsTheGroupState) {
    const WorkItem quiet = ItemBuilder().worktree("/r/q").size(100);
    const WorkItem recent = ItemBuilder().worktree("/r/n").usedAt(daysAgo(1)).size(50);
    const WorkItem branch = ItemBuilder().branch("b").usedAt(daysAgo(0));
    const WorkItem unmeasured = ItemBuilder().worktree("/r/u");
    ClearSelection selection({quiet, recent, branch, unmeasured}, boardNow);
    EXPECT_EQ(selection.chosen, (QSet<QString>{quiet.id, branch.id, unmeasured.id}));

    EXPECT_EQ(selection.state({}), false);
    EXPECT_EQ(selection.state({recent}), false);
    EXPECT_EQ(selection.state({quiet, recent}), std::nullopt);
    EXPECT_EQ(selection.state({quiet, branch}), true);

    EXPECT_EQ(ids(selection.chosenItems({recent, branch, quiet})), (QStringList{branch.id, quiet.id}));
    EXPECT_EQ(selection.bytes({quiet, recent, branch}), 100);
    EXPECT_EQ(selection.bytes({branch, unmeasured}), 0);

    selection.set({recent}, true);
    EXPECT_EQ(selection.bytes({quiet, recent}), 150);
    selection.set({quiet, recent}, false);
    EXPECT_EQ(selection.state({quiet, recent}), false);
    // Ids of rows not given are ignored.
    selection.chosen.insert(QStringLiteral("elsewhere"));
    EXPECT_EQ(ids(selection.chosenItems({quiet})), QStringList());
}

TEST(LaneTotals, CountRowsAndSumMeasuredSizes) {
    BranchesBoard board;
    LeftoverCopy copy;
    copy.items = {ItemBuilder().id("c1").size(10), ItemBuilder().id("c2"), ItemBuilder().id("c3").size(5)};
    board.needsLook = {LookEntry::item(ItemBuilder().id("plain").size(7)), LookEntry::copy(copy),
                       LookEntry::notChecked(QStringLiteral("/x"))};
    // A copy counts as its rows, not as one card.
    EXPECT_EQ(board.needsLookCount(), 5);
    EXPECT_EQ(board.needsLookBytes(), 22);

    board.safeToClear = {ItemBuilder().worktree("/r/a").size(3), ItemBuilder().branch("b"),
                         ItemBuilder().worktree("/r/c").size(4)};
    board.sortSafeLane();
    EXPECT_EQ(board.safeBytes(), 7);
}

TEST(LaneTotals, SaturateInsteadOfOverflowing) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    BranchesBoard board;
    board.safeToClear = {ItemBuilder().worktree("/r/a").size(max), ItemBuilder().worktree("/r/b").size(max)};
    board.sortSafeLane();
    EXPECT_EQ(board.safeBytes(), max);
    board.needsLook = {LookEntry::item(board.safeToClear[0]), LookEntry::item(board.safeToClear[1])};
    EXPECT_EQ(board.needsLookBytes(), max);
    EXPECT_EQ(ClearSelection(board.safeToClear, boardNow).bytes(board.safeToClear), max);
}

TEST(SafeFolders, AreTheFoldersStillThereLargestFirst) {
    BranchesBoard board;
    board.safeToClear = {
        ItemBuilder().id("unmeasured").worktree("/r/u"),
        ItemBuilder().id("zero").worktree("/r/z").size(0),
        ItemBuilder().id("b-big").worktree("/r/b").size(900),
        ItemBuilder().id("a-big").worktree("/r/a").size(900),
        ItemBuilder().id("gone").worktree("/r/g").merged().gone().size(5000),
        ItemBuilder().id("branch").branch("x"),
        ItemBuilder().id("recent").worktree("/r/n").size(10).usedAt(daysAgo(1)),
    };
    board.sortSafeLane();
    // Unmeasured after a 0-byte folder; a gone folder and a branch are not folders.
    EXPECT_EQ(ids(board.safeFolders), (QStringList{"a-big", "b-big", "recent", "zero", "unmeasured"}));
    EXPECT_EQ(ids(board.safe(ClearGroup::records, boardNow)), QStringList{"gone"});
    EXPECT_EQ(ids(board.safe(ClearGroup::recent, boardNow)), QStringList{"recent"});
    EXPECT_EQ(ids(board.safe(ClearGroup::quiet, boardNow)),
              (QStringList{"unmeasured", "zero", "b-big", "a-big"}));
    for (const ClearGroup group : allClearGroups)
        EXPECT_EQ(board.safeCount(group, boardNow), board.safe(group, boardNow).size())
            << rawValue(group).toStdString();
    // Every row but the recent folder, from the folders and the folderless totals alone.
    EXPECT_EQ(board.defaultPicks(boardNow), ClearPicks(6, 6800, 0));
    EXPECT_EQ(board.defaultPicks(boardNow), ClearPicks(board.safeToClear, boardNow));
}
