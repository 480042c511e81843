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
    // Made row by row, as a lane is.
    WorkRows before;
    for (int i = 0; i < c.rows; ++i)
        before.append(WorkItem(ItemBuilder().id(QStringLiteral("r%1").arg(i))));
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
    WorkRows before;
    for (int i = 0; i < 1000; ++i)
        before.append(WorkItem(ItemBuilder().id(QStringLiteral("r%1").arg(i))));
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

TEST(WorkRows, AListTakenWholeIsLaidInChunksByItsFirstRelay) {
    QList<SharedWorkItem> made;
    for (int i = 0; i < 5000; ++i)
        made.append(WorkItem(ItemBuilder().id(QStringLiteral("r%1").arg(i))));
    WorkRows rows(made);
    EXPECT_TRUE(&rows.at(4999) == made.at(4999).operator->());
    quint64 relaid = WorkRows::rowsRelaid();
    ASSERT_TRUE(rows.relay({10}, {}));
    EXPECT_EQ(WorkRows::rowsRelaid() - relaid, 4999u);
    relaid = WorkRows::rowsRelaid();
    ASSERT_TRUE(rows.relay({4000}, {}));
    EXPECT_LE(WorkRows::rowsRelaid() - relaid, quint64(2 * WorkRows::chunkRows));
    EXPECT_EQ(rows.size(), 4998);
    EXPECT_EQ(rows.at(3999).id, QStringLiteral("r4000"));
}

TEST(WorkRows, AListMadeAgainSharesTheChunksWhoseRowsCameAgain) {
    QList<SharedWorkItem> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append(WorkItem(ItemBuilder().id(QStringLiteral("r%1").arg(i))));
    const auto made = [](const WorkRows& like, const QList<SharedWorkItem>& from) {
        WorkRows::Sharing sharing(like);
        for (const SharedWorkItem& row : from)
            sharing.append(row);
        return sharing.take();
    };
    const WorkRows first = made({}, rows);
    EXPECT_EQ(first.size(), 20000);

    // One row changed: only its chunk is held anew, and only it is read by a comparison.
    QList<SharedWorkItem> changed = rows;
    changed[12500] = WorkItem(ItemBuilder().id("r12500").branch("new"));
    quint64 relaid = WorkRows::rowsRelaid();
    const WorkRows second = made(first, changed);
    EXPECT_LE(WorkRows::rowsRelaid() - relaid, quint64(2 * WorkRows::chunkRows));
    EXPECT_EQ(second.at(12500).branch, QStringLiteral("new"));
    EXPECT_NE(second, first);
    QList<qsizetype> read;
    first.forEachUnshared(second, [&](qsizetype i) { read.append(i); });
    EXPECT_TRUE(read.contains(12500));
    EXPECT_LE(read.size(), 2 * WorkRows::chunkRows);

    // Rows gone and come: the chunks around them only, every row where it belongs.
    QList<SharedWorkItem> moved = changed;
    moved.removeAt(100);
    moved.insert(16000, WorkItem(ItemBuilder().id("in")));
    moved.append(WorkItem(ItemBuilder().id("last")));
    relaid = WorkRows::rowsRelaid();
    const WorkRows third = made(second, moved);
    EXPECT_LE(WorkRows::rowsRelaid() - relaid, quint64(4 * 2 * WorkRows::chunkRows));
    ASSERT_EQ(third.size(), moved.size());
    for (qsizetype i = 0; i < moved.size(); ++i)
        ASSERT_TRUE(third.shared(i).isSameRow(moved.at(i))) << i;
    EXPECT_EQ(made(third, moved), third);
}
