#include "BoardFixtures.h"

#include "core/branches/BranchesBoard.h"
#include "core/branches/WorkRows.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tallix;
using namespace tallix::test;

TEST(WorkRows, OutliveAndIgnoreChangesToTheSnapshotTheyCameFrom) {
    // Under AddressSanitizer a row read from a freed or reallocated list fails here.
    auto snapshot = std::make_unique<BranchesSnapshot>(
        tallix::test::snapshot({repository("/r/.git", "r")},
                               {ItemBuilder().branch("a").process("x"),
                                ItemBuilder().branch("b").localWork(0, 0, 1), ItemBuilder().branch("c")}));
    const BranchesBoard board = BranchesBoard::make(*snapshot, {}, {}, boardNow);
    // Rows gathered from two lanes keep their lists as well.
    WorkRows picked = board.safeToClear;
    picked.append(board.running, 0);
    snapshot->items.edit(0).branch = QStringLiteral("changed");
    snapshot->items.append(ItemBuilder().branch("d"));
    snapshot.reset();

    EXPECT_EQ(board.running.first().branch, QStringLiteral("a"));
    EXPECT_EQ(board.needsLook[0].workItem()->branch, QStringLiteral("b"));
    EXPECT_EQ(ids(board.safeToClear), QStringList{"/r/.git|branch|c"});
    EXPECT_EQ(ids(picked), (QStringList{"/r/.git|branch|c", "/r/.git|branch|a"}));
}

TEST(WorkRows, ReadLikeAList) {
    const WorkRows rows = {ItemBuilder().id("a"), ItemBuilder().id("b")};
    EXPECT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].id, QStringLiteral("b"));
    EXPECT_EQ(rows.end() - rows.begin(), 2);
    EXPECT_EQ(rows.toList(), (QList<WorkItem>{ItemBuilder().id("a"), ItemBuilder().id("b")}));
    EXPECT_EQ(rows, (WorkRows{ItemBuilder().id("a"), ItemBuilder().id("b")}));
    EXPECT_NE(rows, (WorkRows{ItemBuilder().id("a")}));
    EXPECT_TRUE(WorkRows().isEmpty());
}
