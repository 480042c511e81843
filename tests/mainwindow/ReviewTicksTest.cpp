// Which rows a review starts with ticked: the clear review's default ticks and group ticks,
// and the delete review, which leaves a row with any caution unticked.
#include "branches/BoardFixtures.h"
#include "ui/main/CleanupReview.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

// One row of each clear group, and one without any known use.
struct Rows {
    WorkItem quiet = ItemBuilder().branch("quiet").worktree("/w/quiet").merged().usedAt(daysAgo(5));
    WorkItem recent = ItemBuilder().branch("recent").worktree("/w/recent").merged().usedAt(daysAgo(1));
    WorkItem future =
        ItemBuilder().branch("future").worktree("/w/future").merged().usedAt(boardNow.addSecs(60));
    WorkItem unused = ItemBuilder().branch("unused").worktree("/w/unused").merged();
    WorkItem branch = ItemBuilder().branch("branch").merged().usedAt(daysAgo(1));
    WorkItem record = ItemBuilder().branch("record").worktree("/w/record").gone().merged().usedAt(daysAgo(1));

    QList<WorkItem> all() const { return {quiet, recent, future, unused, branch, record}; }
};

struct TickCase {
    const char* name;
    std::optional<ClearGroup> only;
    QStringList ticked; // branch names
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class ClearTicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(ClearTicksTest, TicksTheRowsOfTheReview) {
    const TickCase& c = GetParam();
    const Rows rows;
    // As the sheet reads them while it sorts the rows into groups.
    const ClearReviewTicks ticks(rows.all(), CleanupReview::ticks(c.only), boardNow);
    QStringList ticked;
    for (qsizetype place = 0; place < ticks.rows().size(); ++place)
        if (ticks.isTicked(place))
            ticked.append(*ticks.rows().at(place).branch);
    EXPECT_EQ(ticked, c.ticked);
}

INSTANTIATE_TEST_SUITE_P(
    Reviews, ClearTicksTest,
    ::testing::Values(
        // Folders used in the last 3 days (also in the future) start unticked; a row with no
        // known use counts as quiet; branches and records tick whatever their use.
        TickCase{"WholeLane", std::nullopt, {"quiet", "unused", "branch", "record"}},
        TickCase{"RecentGroupTicksAllOfIt", ClearGroup::recent, {"recent", "future"}},
        TickCase{"QuietGroup", ClearGroup::quiet, {"quiet", "unused"}},
        TickCase{"BranchesGroup", ClearGroup::branches, {"branch"}},
        TickCase{"RecordsGroup", ClearGroup::records, {"record"}}),
    [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.name); });

TEST(DeleteTicks, ARowWithACautionStartsUnticked) {
    const WorkItem plain = ItemBuilder().branch("plain").worktree("/w/plain").merged().usedAt(daysAgo(8));
    const WorkItem recentSession =
        ItemBuilder().branch("session").worktree("/w/s").merged().usedAt(daysAgo(1));
    const WorkItem notOnMain = ItemBuilder().branch("pushed").pushed().usedAt(daysAgo(8));
    const WorkItem lostFiles =
        ItemBuilder().branch("files").worktree("/w/f").merged().usedAt(daysAgo(8)).ignored({".env"});
    const QSet<QString> ticked =
        CleanupReview::deleteTicks({plain, recentSession, notOnMain, lostFiles}, boardNow);
    EXPECT_EQ(ticked, QSet<QString>{plain.id});
}

} // namespace
} // namespace tallix
