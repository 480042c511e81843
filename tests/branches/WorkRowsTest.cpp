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

namespace {

// A list of n rows "r0"… in chunks, rows leaving by their places and rows coming before places.
struct RelayCase {
    const char* name;
    int rows;
    std::vector<qsizetype> leaving;
    std::vector<qsizetype> arriving; // each a row "n<i>" before the row at that place
    quint64 relaidAtMost;            // rows held again one by one: the chunks touched
};

void PrintTo(const RelayCase& c, std::ostream* os) {
    *os << c.name;
}

class Relay : public ::testing::TestWithParam<RelayCase> {};

} // namespace

TEST_P(Relay, MakesAgainOnlyTheChunksAChangeTouches) {
    const RelayCase& c = GetParam();
    QList<SharedWorkItem> made;
    for (int i = 0; i < c.rows; ++i)
        made.append(WorkItem(ItemBuilder().id(QStringLiteral("r%1").arg(i))));
    const WorkRows before(made);
    std::vector<qsizetype> places;
    for (int i = 0; i < c.rows; ++i)
        places.push_back(10 * i);

    // What the list, its places and the change must be, laid out plainly.
    QStringList expected;
    std::vector<qsizetype> expectedPlaces;
    WorkRows::Change expectedChange{c.leaving, {}};
    std::vector<WorkRows::Arrival> arrivals;
    std::size_t next = 0;
    for (int i = 0; i <= c.rows; ++i) {
        for (; next < c.arriving.size() && c.arriving[next] == i; ++next) {
            const QString id = QStringLiteral("n%1").arg(next);
            arrivals.push_back({i, WorkItem(ItemBuilder().id(id)), 10 * i - 1});
            expectedChange.came.push_back(expected.size());
            expected.append(id);
            expectedPlaces.push_back(10 * i - 1);
        }
        if (i == c.rows)
            break;
        if (std::find(c.leaving.begin(), c.leaving.end(), i) != c.leaving.end())
            continue;
        expected.append(QStringLiteral("r%1").arg(i));
        expectedPlaces.push_back(10 * i);
    }

    WorkRows after = before;
    WorkRows::Change change;
    const quint64 relaid = WorkRows::rowsRelaid();
    ASSERT_TRUE(after.relay(c.leaving, std::move(arrivals), &places, &change));
    EXPECT_LE(WorkRows::rowsRelaid() - relaid, c.relaidAtMost);
    EXPECT_EQ(ids(after), expected);
    EXPECT_EQ(places, expectedPlaces);
    EXPECT_EQ(change, expectedChange);
    // Read every way a list is read; the list it came from is as it was.
    ASSERT_EQ(after.size(), expected.size());
    for (qsizetype i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after.at(i).id, expected.at(i));
        EXPECT_EQ(after.shared(i)->id, expected.at(i));
        EXPECT_EQ((after.begin() + i)->id, expected.at(i));
    }
    EXPECT_EQ(after, WorkRows(after.toList()));
    EXPECT_EQ(before.size(), c.rows);
    for (int i = 0; i < c.rows; ++i)
        ASSERT_EQ(before.at(i).id, QStringLiteral("r%1").arg(i));
}

INSTANTIATE_TEST_SUITE_P(
    WorkRows, Relay,
    ::testing::Values(RelayCase{"OneRowLeavesAmongTwentyThousand", 20000, {7000}, {}, WorkRows::chunkRows},
                      RelayCase{
                          "OneRowComesAmongTwentyThousand", 20000, {}, {12345}, WorkRows::chunkRows + 1},
                      RelayCase{"ARowMovesFarDown", 20000, {100}, {19000}, 2 * WorkRows::chunkRows},
                      RelayCase{"RowsComeAtAChunksEdgesAndTheEnd",
                                2000,
                                {},
                                {0, WorkRows::chunkRows, WorkRows::chunkRows, 2000},
                                4 * WorkRows::chunkRows},
                      RelayCase{"AChunkLeavesWhole", 1024, {256, 257}, {}, 3 * WorkRows::chunkRows},
                      RelayCase{"EveryRowLeaves", 3, {0, 1, 2}, {}, 0},
                      RelayCase{"RowsComeIntoAnEmptyList", 0, {}, {0, 0, 0}, 3},
                      RelayCase{"ALastRowLeavesAndAnotherComes", 600, {599}, {600}, 2 * WorkRows::chunkRows}),
    [](const ::testing::TestParamInfo<RelayCase>& info) { return std::string(info.param.name); });

TEST(WorkRows, RelayRefusesPlacesOutsideTheListOrOutOfOrder) {
    const WorkRows rows = {ItemBuilder().id("a"), ItemBuilder().id("b")};
    for (const std::vector<qsizetype>& leaving :
         {std::vector<qsizetype>{2}, std::vector<qsizetype>{-1}, std::vector<qsizetype>{1, 0},
          std::vector<qsizetype>{1, 1}}) {
        WorkRows copy = rows;
        EXPECT_FALSE(copy.relay(leaving, {}));
        EXPECT_TRUE(copy.isSharedWith(rows));
    }
    WorkRows copy = rows;
    EXPECT_FALSE(copy.relay({}, {{3, WorkItem(ItemBuilder().id("c"))}}));
    EXPECT_TRUE(copy.isSharedWith(rows));
}

TEST(WorkRows, ChangesInPlaceReachOnlyTheirOwnList) {
    QList<SharedWorkItem> made;
    for (int i = 0; i < 1000; ++i)
        made.append(WorkItem(ItemBuilder().id(QStringLiteral("r%1").arg(i))));
    const WorkRows before(made);
    WorkRows after = before;
    after.edit(600).branch = QStringLiteral("changed");
    after.insert(300, WorkItem(ItemBuilder().id("in")));
    after.removeAt(0);
    after.replace(999, WorkItem(ItemBuilder().id("last")));
    EXPECT_EQ(after.size(), 1000);
    EXPECT_EQ(after.at(299).id, QStringLiteral("in"));
    EXPECT_EQ(after.at(600).branch, QStringLiteral("changed"));
    EXPECT_EQ(after.last().id, QStringLiteral("last"));
    EXPECT_EQ(after.indexOf(after.at(600)), 600);
    EXPECT_FALSE(before.at(600).branch);
    EXPECT_EQ(before.first().id, QStringLiteral("r0"));
    EXPECT_EQ(before.last().id, QStringLiteral("r999"));
    EXPECT_NE(after, before);
    after.removeIf([](const WorkItem& row) { return row.id == QStringLiteral("in"); });
    EXPECT_EQ(after.size(), 999);
}
