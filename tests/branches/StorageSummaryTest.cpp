#include "BoardFixtures.h"

#include "core/branches/BranchesStorageSummary.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;
using namespace tallix::test;

namespace {

ToolStorageEntry tool(const QString& name, qint64 bytes) {
    ToolStorageEntry entry;
    entry.name = name;
    entry.bytes = bytes;
    return entry;
}

} // namespace

TEST(StorageSummary, TakesEachFolderOnceFromNeedsALookThenSafeFolders) {
    LeftoverCopy copy;
    copy.items = {ItemBuilder().id("copy-row").worktree("/home/me/old/x").localWork(1).size(40, 4)};
    BranchesBoard board;
    board.running = {ItemBuilder().id("running").worktree("/r/run").process("x").size(1000)};
    board.needsLook = {
        LookEntry::item(ItemBuilder().id("look").worktree("/tmp/x").localWork(1).size(100, 10)),
        LookEntry::item(ItemBuilder().id("look-again").worktree("/tmp/y/../x/").localWork(1).size(100, 10)),
        LookEntry::item(ItemBuilder().id("doubled").worktree("/tmp//x").localWork(1).size(100, 10)),
        LookEntry::item(ItemBuilder().id("dotted").worktree("/tmp/./x/.").localWork(1).size(100, 10)),
        LookEntry::item(ItemBuilder().id("main").worktree("/r").mainCopy().size(500)),
        LookEntry::item(ItemBuilder().id("busy").worktree("/r/busy").localWork(1).process("x").size(500)),
        LookEntry::item(ItemBuilder().id("session").worktree("/r/s").localWork(1).sessionActive().size(500)),
        LookEntry::item(ItemBuilder().id("gone").worktree("/r/g").pushed().gone().size(500)),
        LookEntry::item(ItemBuilder().id("branch").branch("b").pushed()),
        LookEntry::copy(copy),
        LookEntry::notChecked(QStringLiteral("/x")),
    };
    board.safeToClear = {ItemBuilder().id("safe").worktree("/r/safe").size(7, 2),
                         ItemBuilder().id("safe-dup").worktree("/tmp/x/").size(9999),
                         ItemBuilder().id("unmeasured").worktree("/r/u")};
    board.sortSafeLane();

    const BranchesStorageSummary summary(board, {tool("Codex", 30), tool("broken", -5)});
    // The same folder written as /tmp/x, /tmp/y/../x/, /tmp//x, /tmp/./x/. and /tmp/x/ counts once,
    // under the first.
    EXPECT_EQ(ids(summary.folders), (QStringList{"look", "copy-row", "safe", "unmeasured"}));
    EXPECT_EQ(summary.folderBytes, 147);
    EXPECT_EQ(summary.cacheBytes, 16);
    EXPECT_EQ(summary.toolBytes, 30);
}

TEST(StorageSummary, NegativeSizesAddNothingAndSumsSaturate) {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    BranchesBoard board;
    board.safeToClear = {ItemBuilder().id("a").worktree("/r/a").size(-50, -5),
                         ItemBuilder().id("b").worktree("/r/b").size(max, max),
                         ItemBuilder().id("c").worktree("/r/c").size(max, 1)};
    board.sortSafeLane();
    const BranchesStorageSummary summary(board, {tool("a", max), tool("b", max)});
    EXPECT_EQ(summary.folders.size(), 3);
    EXPECT_EQ(summary.folderBytes, max);
    EXPECT_EQ(summary.cacheBytes, max);
    EXPECT_EQ(summary.toolBytes, max);

    BranchesBoard negative;
    negative.safeToClear = {ItemBuilder().id("a").worktree("/r/a").size(-50, -5)};
    negative.sortSafeLane();
    EXPECT_EQ(BranchesStorageSummary(negative, {}).folderBytes, 0);
    EXPECT_EQ(BranchesStorageSummary(negative, {}).cacheBytes, 0);
}

TEST(StorageSummary, CacheFoldersAreTheMeasuredCachesLargestFirst) {
    BranchesBoard board;
    board.safeToClear = {ItemBuilder().id("none").worktree("/r/n").size(10, 0),
                         ItemBuilder().id("unmeasured").worktree("/r/u"),
                         ItemBuilder().id("b-equal").worktree("/r/b").size(50, 20),
                         ItemBuilder().id("a-equal").worktree("/r/a").size(60, 20),
                         ItemBuilder().id("largest").worktree("/r/l").size(40, 30)};
    board.sortSafeLane();
    EXPECT_EQ(ids(BranchesStorageSummary(board, {}).cacheFolders()),
              (QStringList{"largest", "a-equal", "b-equal"}));
}

namespace {

// A board of every lane, one row of it changed in place, and whether the summary can follow
// that row alone.
struct SummaryChange {
    const char* name;
    qsizetype at;
    WorkItem row;
    bool kept;
};

void PrintTo(const SummaryChange& c, std::ostream* os) {
    *os << c.name;
}

QList<WorkItem> summaryRows() {
    return {ItemBuilder().branch("a").merged(), ItemBuilder().worktree("/r/b").merged().size(100, 10),
            ItemBuilder().worktree("/r/c").localWork(2).usedAt(daysAgo(2)).size(50),
            ItemBuilder().worktree("/r/d").merged().process("node").usedAt(daysAgo(1)).size(70),
            ItemBuilder().branch("e").pushed(), ItemBuilder().worktree("/r/f").checking(),
            ItemBuilder().worktree("/r/g").merged().sessionActive().usedAt(daysAgo(0.1)).size(30),
            ItemBuilder().worktree("/r/h").merged(),
            // The folder of /r/c again, written otherwise.
            ItemBuilder().worktree("/r//c").localWork(1).size(50)};
}

class SummaryRowsChanged : public ::testing::TestWithParam<SummaryChange> {};

} // namespace

TEST_P(SummaryRowsChanged, FollowsTheChangedRowToTheSummaryMadeAnew) {
    const SummaryChange& c = GetParam();
    const QList<ToolStorageEntry> tools{tool("Codex", 30)};
    const BranchesSnapshot before = snapshot({repository("/r/.git", "r")}, summaryRows());
    BranchesSnapshot after = before;
    after.items.replace(c.at, c.row);
    const BranchesBoard board = BranchesBoard::make(before, {}, {}, boardNow);
    const std::optional<BranchesBoard> changed =
        BranchesBoard::withRowsChanged(board, before.items, after, {c.at}, {}, {});
    ASSERT_TRUE(changed);

    const BranchesStorageSummary was(board, {});
    const quint64 considered = BranchesStorageSummary::rowsConsidered();
    const std::optional<BranchesStorageSummary> summary =
        BranchesStorageSummary::withRowsChanged(was, before.items, after.items, {c.at}, tools);
    // The changed row, and searches of the folders for its place before and after.
    EXPECT_LE(BranchesStorageSummary::rowsConsidered() - considered, 6u);
    EXPECT_EQ(summary.has_value(), c.kept);
    if (summary)
        EXPECT_EQ(*summary, BranchesStorageSummary(*changed, tools));
}

INSTANTIATE_TEST_SUITE_P(
    StorageSummary, SummaryRowsChanged,
    ::testing::Values(
        SummaryChange{"ABranchWithoutAFolderChanges", 0, ItemBuilder().branch("a").merged().title("Polish"),
                      true},
        SummaryChange{
            "ARunningFolderStaysRunning", 3,
            ItemBuilder().worktree("/r/d").merged().process("node", {3000}).usedAt(daysAgo(1)).size(90),
            true},
        SummaryChange{"AFolderIsMeasuredAndComesFirst", 7,
                      ItemBuilder().worktree("/r/h").merged().size(400, 4), true},
        SummaryChange{"AFolderIsMeasuredAgainLarger", 1,
                      ItemBuilder().worktree("/r/b").merged().size(900, 10), true},
        SummaryChange{"ACheckEndsInTheSafeLane", 5, ItemBuilder().worktree("/r/f").merged(), true},
        SummaryChange{"ACheckEndsInNeedsALook", 5,
                      ItemBuilder().worktree("/r/f").localWork(3).usedAt(daysAgo(4)).size(20), true},
        SummaryChange{
            "AProcessStartsInASafeFolder", 1,
            ItemBuilder().worktree("/r/b").merged().process("vite").usedAt(daysAgo(0.5)).size(100, 10), true},
        SummaryChange{"ASessionEndsInAFolder", 6,
                      ItemBuilder().worktree("/r/g").merged().usedAt(daysAgo(0.1)).size(30), true},
        SummaryChange{"ASafeFolderGoesToNeedsALook", 1,
                      ItemBuilder().worktree("/r/b").localWork(1).usedAt(daysAgo(9)).size(100, 10), true},
        // Which of two rows counts the folder follows both.
        SummaryChange{"AFolderAnotherRowNamesChanges", 2,
                      ItemBuilder().worktree("/r/c").localWork(2).usedAt(daysAgo(2)).size(70), false}));

TEST(StorageSummary, LayersSplitEachFolderIntoItsCacheAndTheRest) {
    BranchesBoard board;
    board.safeToClear = {ItemBuilder().id("a").worktree("/r/a").size(100, 30),
                         ItemBuilder().id("over").worktree("/r/o").size(10, 50),
                         ItemBuilder().id("unmeasured").worktree("/r/u")};
    board.sortSafeLane();
    const BranchesStorageSummary summary(board, {});
    // A cache larger than its folder is the whole folder.
    EXPECT_EQ(summary.layerCacheBytes, 40);
    EXPECT_EQ(summary.layerWorktreeBytes, 70);
    EXPECT_TRUE(summary.sizesMayCome);
    EXPECT_FALSE(summary.sizesEarlier);
}
