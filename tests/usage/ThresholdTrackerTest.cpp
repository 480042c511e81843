#include "core/usage/UsageLimitThresholdTracker.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

const QDateTime base = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);

struct Reading {
    double used;
    std::optional<int> resetAfterSeconds = 3600; // from `base`; nullopt = no reset time
    std::optional<int> credits = std::nullopt;
};

// What one call must return for the single window: nothing, a threshold or a reset.
struct Expect {
    enum Kind { none, threshold, reset } kind = none;
    int percent = 0;
};
constexpr Expect nothing{};
constexpr Expect thresholdAt(int p) {
    return {Expect::threshold, p};
}
constexpr Expect expectReset{Expect::reset, 0};

QuotaSnapshot readingSnapshot(const Reading& r, int windowMinutes = 300) {
    QuotaSnapshot s;
    s.id = QStringLiteral("five_hour");
    s.toolID = AIToolID::claude();
    s.displayName = QStringLiteral("Session");
    s.usedPercent = r.used;
    s.remainingPercent = 100 - r.used;
    if (r.resetAfterSeconds)
        s.resetAt = base.addSecs(*r.resetAfterSeconds);
    s.windowDurationMinutes = windowMinutes;
    s.updatedAt = base;
    s.availableResetCount = r.credits;
    return s;
}

struct Sequence {
    const char* name;
    int step;
    std::vector<std::pair<Reading, Expect>> calls;
};

void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class TrackerSequence : public ::testing::TestWithParam<Sequence> {};

} // namespace

TEST_P(TrackerSequence, EmitsTheExpectedEventPerReading) {
    const Sequence& seq = GetParam();
    UsageLimitThresholdTracker tracker(seq.step);
    int index = 0;
    for (const auto& [reading, expect] : seq.calls) {
        SCOPED_TRACE(testing::Message() << "reading #" << index++ << " used " << reading.used);
        const auto events = tracker.events({readingSnapshot(reading)});
        if (expect.kind == Expect::none) {
            EXPECT_TRUE(events.isEmpty()) << "unexpected " << events.size() << " event(s), first at "
                                          << (events.isEmpty() ? 0 : events.first().thresholdPercent);
            continue;
        }
        ASSERT_EQ(events.size(), 1);
        const auto kind = expect.kind == Expect::threshold ? UsageLimitNotificationKind::threshold
                                                           : UsageLimitNotificationKind::reset;
        EXPECT_EQ(events[0].notificationKind, kind);
        EXPECT_EQ(events[0].thresholdPercent, expect.percent);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackerSequence,
    ::testing::Values(
        Sequence{"FirstReadingIsOnlyABaseline", 10, {{{95}, nothing}}},
        Sequence{"BandsAreAnnouncedOncePerCycle",
                 10,
                 {{{5}, nothing},
                  {{12}, thresholdAt(10)},
                  {{25}, thresholdAt(20)},
                  {{15}, nothing},
                  {{27}, nothing},
                  {{31}, thresholdAt(30)}}},
        Sequence{"JumpOverSeveralBandsAnnouncesTheHighest", 10, {{{5}, nothing}, {{47}, thresholdAt(40)}}},
        Sequence{"FullUsageIsTheTopBand", 10, {{{95}, nothing}, {{100}, thresholdAt(100)}}},
        Sequence{"UsageAboveHundredCountsAsHundred", 10, {{{95}, nothing}, {{137}, thresholdAt(100)}}},
        Sequence{"WideStep", 50, {{{49}, nothing}, {{50}, thresholdAt(50)}, {{100}, thresholdAt(100)}}},
        Sequence{"NothingBelowTheFirstStep", 10, {{{0}, nothing}, {{9.9}, nothing}}},
        Sequence{"FallWithUnchangedResetTimeWaitsForTheAdvance",
                 10,
                 {{{80}, nothing},
                  {{3}, nothing},
                  {{3, 3600 + 9000}, expectReset},
                  {{15, 3600 + 9000}, thresholdAt(10)}}},
        Sequence{"AdvanceShorterThanHalfTheWindowIsNoReset",
                 10,
                 {{{80}, nothing}, {{3}, nothing}, {{3, 3600 + 8999}, nothing}}},
        Sequence{"AdvanceWithoutAFallIsNoReset", 10, {{{80}, nothing}, {{85, 3600 + 18000}, nothing}}},
        Sequence{"BigFallWithoutResetTimesIsAReset",
                 10,
                 {{{80, std::nullopt}, nothing}, {{3, std::nullopt}, expectReset}}},
        Sequence{
            "ResetTimeMissingOnOneSideIsAReset", 10, {{{80}, nothing}, {{3, std::nullopt}, expectReset}}},
        Sequence{"SmallFallToTheFirstStepWithoutResetTimes",
                 10,
                 {{{12, std::nullopt}, nothing}, {{8, std::nullopt}, expectReset}}},
        Sequence{"SmallFallAboveTheFirstStepWithoutResetTimes",
                 10,
                 {{{35, std::nullopt}, nothing}, {{25, std::nullopt}, nothing}}},
        Sequence{"AfterAResetLevelsAreAnnouncedAgain",
                 10,
                 {{{80, std::nullopt}, nothing},
                  {{3, std::nullopt}, expectReset},
                  {{15, std::nullopt}, thresholdAt(10)}}},
        Sequence{"SpentCreditIsConfirmedByALaterFall",
                 10,
                 {{{70, 3600, 2}, nothing}, {{70, 3600, 1}, nothing}, {{40, 3600, 1}, expectReset}}},
        Sequence{"SpentCreditWithAFallIsAResetAtOnce",
                 10,
                 {{{70, 3600, 2}, nothing}, {{40, 3600, 1}, expectReset}}},
        Sequence{"GainedCreditWithdrawsThePendingCredit",
                 10,
                 {{{70, 3600, 2}, nothing},
                  {{70, 3600, 1}, nothing},
                  {{70, 3600, 2}, nothing},
                  {{40, 3600, 2}, nothing}}},
        Sequence{"CreditCountsNeedBothSides",
                 10,
                 {{{70, 3600}, nothing}, {{70, 3600, 1}, nothing}, {{40, 3600, 1}, nothing}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsageLimitThresholdTracker, ResetDateAdvanceNeedsHalfTheWindowAndAtLeastAMinute) {
    struct Case {
        std::optional<int> from, to, minutes;
        bool advanced;
    };
    const Case cases[] = {
        {0, 59, 1, false},
        {0, 60, 1, true},
        {0, 59, std::nullopt, false},
        {0, 60, std::nullopt, true},
        {0, 8999, 300, false},
        {0, 9000, 300, true},
        {9000, 0, 300, false},
        {std::nullopt, 9000, 300, false},
        {0, std::nullopt, 300, false},
    };
    for (const auto& c : cases) {
        auto date = [](std::optional<int> s) -> std::optional<QDateTime> {
            return s ? std::optional(base.addSecs(*s)) : std::nullopt;
        };
        EXPECT_EQ(UsageLimitThresholdTracker::resetDateAdvanced(date(c.from), date(c.to), c.minutes),
                  c.advanced)
            << c.from.value_or(-1) << " -> " << c.to.value_or(-1) << " on " << c.minutes.value_or(-1)
            << " min";
    }
}

TEST(UsageLimitThresholdTracker, EventCarriesTheWindowsValues) {
    UsageLimitThresholdTracker tracker(10);
    auto s = readingSnapshot({5});
    s.secondaryWindow = QuotaWindowSnapshot{10, 90, base.addDays(3), 10080};
    tracker.events({s});

    s.usedPercent = 21.4;
    s.remainingPercent = 78.6;
    s.secondaryWindow->usedPercent = 55;
    s.secondaryWindow->remainingPercent = 45;
    const auto events = tracker.events({s});
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0], (UsageLimitThresholdEvent{
                             AIToolID::claude(), QStringLiteral("five_hour"), QStringLiteral("Session"),
                             UsageLimitWindowKind::primary, QStringLiteral("5H"),
                             UsageLimitNotificationKind::threshold, 20, 21.4, 78.6, base.addSecs(3600)}));
    EXPECT_EQ(events[1], (UsageLimitThresholdEvent{
                             AIToolID::claude(), QStringLiteral("five_hour"), QStringLiteral("Session"),
                             UsageLimitWindowKind::secondary, QStringLiteral("7D"),
                             UsageLimitNotificationKind::threshold, 50, 55, 45, base.addDays(3)}));
}

TEST(UsageLimitThresholdTracker, WindowsAreKeptApartAndForgottenWhenTheyLeaveTheList) {
    UsageLimitThresholdTracker tracker(10);
    auto a = readingSnapshot({5});
    auto b = readingSnapshot({5});
    b.id = QStringLiteral("weekly");
    auto c = readingSnapshot({5});
    c.toolID = AIToolID::cursor(); // same bucket id, other tool
    tracker.events({a, b, c});

    a.usedPercent = 35;
    c.usedPercent = 15;
    auto events = tracker.events({a, b, c});
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toolID, AIToolID::claude());
    EXPECT_EQ(events[0].thresholdPercent, 30);
    EXPECT_EQ(events[1].toolID, AIToolID::cursor());
    EXPECT_EQ(events[1].thresholdPercent, 10);

    // b leaves for one call and comes back much higher: a new baseline, no event.
    tracker.events({a, c});
    b.usedPercent = 90;
    EXPECT_TRUE(tracker.events({a, b, c}).isEmpty());

    // A secondary window that appears later starts with a baseline of its own.
    a.usedPercent = 45;
    a.secondaryWindow = QuotaWindowSnapshot{80, 20, base.addDays(3), 10080};
    events = tracker.events({a, b, c});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].windowKind, UsageLimitWindowKind::primary);
    EXPECT_EQ(events[0].thresholdPercent, 40);
    a.secondaryWindow->usedPercent = 91;
    events = tracker.events({a, b, c});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].windowKind, UsageLimitWindowKind::secondary);
    EXPECT_EQ(events[0].thresholdPercent, 90);
}

TEST(UsageLimitThresholdTracker, NotANumberCountsAsNoUsage) {
    UsageLimitThresholdTracker tracker(10);
    tracker.events({readingSnapshot({std::numeric_limits<double>::quiet_NaN()})});
    const auto events = tracker.events({readingSnapshot({12})});
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].thresholdPercent, 10);
}
