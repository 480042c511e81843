// The disk tank's levels, colour and texts at their limits; the cleanup button and its
// one-line status by the store's state and the safe lane.
#include "core/cleanup/DiskTank.h"
#include "core/cleanup/StorageCleanup.h"

#include "branches/BoardFixtures.h"

#include <gtest/gtest.h>

namespace tallix {
namespace {

using namespace test;

struct TankCase {
    const char* name;
    DiskTank tank;
    double level;
    double secondary;
    QuotaSeverity severity;
    const char* percent;
    const char* accessibility;
};

void PrintTo(const TankCase& c, std::ostream* os) {
    *os << c.name;
}

class DiskTankTest : public ::testing::TestWithParam<TankCase> {};

TEST_P(DiskTankTest, LevelsColourAndTexts) {
    const TankCase& c = GetParam();
    EXPECT_DOUBLE_EQ(c.tank.level(), c.level);
    EXPECT_DOUBLE_EQ(c.tank.secondaryLevel(), c.secondary);
    EXPECT_EQ(c.tank.severity(), c.severity);
    EXPECT_EQ(c.tank.percent(), QString::fromUtf8(c.percent));
    EXPECT_EQ(c.tank.accessibilityText(), QString::fromUtf8(c.accessibility));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, DiskTankTest,
    ::testing::Values(
        TankCase{"NotRead", {std::nullopt, 100, true}, 0, 0, QuotaSeverity::abundant, "\u2013", "Not read"},
        TankCase{"NothingTicked",
                 {DiskSpace{1000, 250}, 0, true},
                 0.75,
                 0.75,
                 QuotaSeverity::caution,
                 "75%",
                 "75% used, 250 bytes free"},
        TankCase{"Ticked",
                 {DiskSpace{1000, 250}, 150, true},
                 0.6,
                 0.75,
                 QuotaSeverity::caution,
                 "60%",
                 "75% used, 250 bytes free, 60% after clearing"},
        TankCase{"RegularShowsToday",
                 {DiskSpace{1000, 250}, 150, false},
                 0.6,
                 0.75,
                 QuotaSeverity::caution,
                 "75%",
                 "75% used, 250 bytes free, 60% after clearing"},
        TankCase{"FreeingMoreThanUsed",
                 {DiskSpace{1000, 900}, 5000, true},
                 0,
                 0.1,
                 QuotaSeverity::abundant,
                 "0%",
                 "10% used, 900 bytes free, 0% after clearing"},
        TankCase{"MoreFreeThanTotal",
                 {DiskSpace{1000, 1500}, 0, true},
                 0,
                 0,
                 QuotaSeverity::abundant,
                 "0%",
                 "0% used, 2 KB free"},
        TankCase{"Full",
                 {DiskSpace{1000, 0}, 0, false},
                 1,
                 1,
                 QuotaSeverity::critical,
                 "100%",
                 "100% used, 0 bytes free"},
        TankCase{"NoTotal",
                 {DiskSpace{0, 0}, 0, true},
                 0,
                 0,
                 QuotaSeverity::abundant,
                 "0%",
                 "0% used, 0 bytes free"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiskTank, SeverityFollowsTheShareUsedNow) {
    // Remaining 10, 20, 40, 60 percent and above.
    EXPECT_EQ((DiskTank{DiskSpace{100, 10}, 0, false}.severity()), QuotaSeverity::critical);
    EXPECT_EQ((DiskTank{DiskSpace{100, 20}, 0, false}.severity()), QuotaSeverity::low);
    EXPECT_EQ((DiskTank{DiskSpace{100, 40}, 0, false}.severity()), QuotaSeverity::caution);
    EXPECT_EQ((DiskTank{DiskSpace{100, 60}, 0, false}.severity()), QuotaSeverity::healthy);
    EXPECT_EQ((DiskTank{DiskSpace{100, 61}, 0, false}.severity()), QuotaSeverity::abundant);
    EXPECT_EQ((DiskTank{DiskSpace{100, 10}, 90, false}.severity()), QuotaSeverity::critical)
        << "what clearing would free does not change today's colour";
    EXPECT_EQ((DiskTank{std::nullopt, 0, true}.label()), "after");
    EXPECT_EQ((DiskTank{std::nullopt, 0, false}.label()), "disk used");
}

WorkItem gaugeSafeItem(const QString& name, std::optional<qint64> total, double usedDaysAgo = 10) {
    ItemBuilder builder =
        ItemBuilder().branch(name).worktree("/w/" + name).merged().usedAt(daysAgo(usedDaysAgo));
    if (total)
        builder.size(*total);
    return builder;
}

CleanupState idle(BranchesActivity activity = BranchesActivity::idle()) {
    CleanupState s;
    s.activity = activity;
    return s;
}

TEST(StorageCleanupButton, ReviewsWhenIdleElseReopensTheSheet) {
    const WorkRows none;
    const WorkRows lane{gaugeSafeItem("a", 10)};
    EXPECT_EQ(
        StorageCleanupButtonText::of(idle(), none),
        (StorageCleanupButtonText{"Review and Clear\u2026", "sparkles",
                                  "Review the selected items before anything is cleared", false, true}));
    EXPECT_TRUE(StorageCleanupButtonText::of(idle(), lane).enabled);

    CleanupState running = idle();
    running.progress = BranchesStore::CleanupProgress{};
    running.result = BranchesStore::ResultMessage{};
    EXPECT_EQ(StorageCleanupButtonText::of(running, none),
              (StorageCleanupButtonText{"Show Progress\u2026", "hourglass",
                                        "Open cleanup progress and recovery controls", true, false}));
    CleanupState waiting = idle();
    waiting.result = BranchesStore::ResultMessage{};
    EXPECT_EQ(StorageCleanupButtonText::of(waiting, none),
              (StorageCleanupButtonText{"View Cleanup Result\u2026", "sparkles",
                                        "Open cleanup progress and recovery controls", true, false}))
        << "enabled with an empty lane while a result waits";
}

struct SummaryCase {
    const char* name;
    CleanupState state;
    QList<WorkItem> lane;
    const char* summary;
};

void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << c.name;
}

class StorageCleanupSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(StorageCleanupSummaryTest, ProgressThenResultThenTheLane) {
    const WorkRows lane(GetParam().lane);
    EXPECT_EQ(StorageCleanupSummary::summary(GetParam().state, lane, ClearPicks(lane, boardNow)),
              QString::fromUtf8(GetParam().summary));
}

CleanupState withProgress() {
    CleanupState s;
    s.progress = BranchesStore::CleanupProgress{BranchesStore::CleanupProgress::Operation::clearing, 3, 10,
                                                std::nullopt, false};
    s.result = BranchesStore::ResultMessage{};
    return s;
}

CleanupState withResult(bool problem) {
    CleanupState s;
    s.result = BranchesStore::ResultMessage{};
    s.result->isProblem = problem;
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    States, StorageCleanupSummaryTest,
    ::testing::Values(
        SummaryCase{"Progress", withProgress(), {}, "3 of 10 items processed"},
        SummaryCase{"Problem", withResult(true), {gaugeSafeItem("a", 10)}, "Cleanup needs attention"},
        SummaryCase{"Complete", withResult(false), {}, "Operation complete"},
        SummaryCase{"NothingIdle", idle(), {}, "Nothing to clear right now"},
        SummaryCase{"NothingWhileChecking",
                    idle(BranchesActivity::checking(1, 4)),
                    {},
                    "Checking repositories\u2026"},
        SummaryCase{"RecentLeftOut",
                    idle(),
                    {gaugeSafeItem("a", 1000000), gaugeSafeItem("b", 500000), gaugeSafeItem("c", 7, 1)},
                    "About 1.5 MB can be freed from 2 items."},
        SummaryCase{"OneTicked", idle(), {gaugeSafeItem("a", 2000)}, "About 2 KB can be freed from 1 item."},
        SummaryCase{"UnmeasuredTicked",
                    idle(),
                    {gaugeSafeItem("a", std::nullopt)},
                    "About 0 bytes can be freed from 1 item."},
        SummaryCase{
            "OnlyRecent", idle(), {gaugeSafeItem("a", 10, 1)}, "Review 1 item to choose what to clear."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tallix
