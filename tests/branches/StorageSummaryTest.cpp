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
