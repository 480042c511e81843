#include "core/format/Formatting.h"
#include "core/format/RailResourceText.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;

namespace {

struct BytesCase {
    const char* name;
    qint64 bytes;
    const char* text;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.name;
}

class FileCount : public ::testing::TestWithParam<BytesCase> {};
class FreeSpace : public ::testing::TestWithParam<BytesCase> {};

struct DateCase {
    const char* name;
    qint64 secondsBefore; // negative: after now
    const char* text;
};

void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}

class RelativeDate : public ::testing::TestWithParam<DateCase> {};

const QDateTime now(QDate(2025, 3, 31), QTime(12, 0), Qt::UTC);

} // namespace

TEST_P(FileCount, FollowsTheFileStyle) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(Formatting::fileCount(GetParam().bytes, english), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileCount,
    ::testing::Values(BytesCase{"Zero", 0, "0 bytes"}, BytesCase{"OneByte", 1, "1 byte"},
                      BytesCase{"BelowAKilobyte", 999, "999 bytes"}, BytesCase{"OneKilobyte", 1000, "1 KB"},
                      BytesCase{"KilobytesHaveNoDecimals", 1500, "2 KB"},
                      BytesCase{"RoundingUpToTheNextUnit", 999'999, "1 MB"},
                      BytesCase{"OneDecimalForMegabytes", 1'250'000, "1.3 MB"},
                      BytesCase{"TrailingZerosDropped", 2'000'000, "2 MB"},
                      BytesCase{"TwoDecimalsForGigabytes", 1'234'567'890, "1.23 GB"},
                      BytesCase{"TenthsOfGigabytes", 120'400'000'000, "120.4 GB"},
                      BytesCase{"GigabytesRoundingToATerabyte", 999'996'000'000, "1 TB"},
                      BytesCase{"Terabytes", 2'500'000'000'000, "2.5 TB"},
                      BytesCase{"LargestCount", std::numeric_limits<qint64>::max(), "9.22 EB"},
                      BytesCase{"NegativeKeepsItsSign", -2'000, "-2 KB"},
                      BytesCase{"SmallestCount", std::numeric_limits<qint64>::min(), "-9.22 EB"}));

TEST(FileCountLocale, NumbersFollowTheLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Formatting::fileCount(1'500'000, german), QStringLiteral("1,5 MB"));
    EXPECT_EQ(Formatting::fileCount(999, german), QStringLiteral("999 bytes"));
}

TEST_P(FreeSpace, ShortDecimalForm) {
    EXPECT_EQ(RailResourceText::freeSpace(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FreeSpace,
    ::testing::Values(BytesCase{"Zero", 0, "0 B"}, BytesCase{"Bytes", 999, "999 B"},
                      BytesCase{"OneKilobyte", 1000, "1 KB"}, BytesCase{"HalfRoundsUp", 1500, "2 KB"},
                      BytesCase{"JustBelowTheStep", 999'499'999, "999 MB"},
                      BytesCase{"TheStepAt999Point5", 999'500'000, "1 GB"},
                      BytesCase{"Gigabytes", 120'400'000'000, "120 GB"},
                      BytesCase{"Terabytes", 4'000'000'000'000, "4 TB"},
                      BytesCase{"LargestCount", std::numeric_limits<qint64>::max(), "9 EB"},
                      BytesCase{"NegativeReadsZero", -5, "0 B"}));

TEST_P(RelativeDate, LargestWholeUnit) {
    EXPECT_EQ(Formatting::relativeDate(now.addSecs(-GetParam().secondsBefore), now),
              QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RelativeDate,
    ::testing::Values(
        DateCase{"Now", 0, "0 seconds ago"}, DateCase{"OneSecond", 1, "1 second ago"},
        DateCase{"Seconds", 59, "59 seconds ago"}, DateCase{"OneMinute", 60, "1 minute ago"},
        DateCase{"MinutesCountDown", 119, "1 minute ago"}, DateCase{"Minutes", 5 * 60, "5 minutes ago"},
        DateCase{"Hours", 2 * 3600 + 59, "2 hours ago"}, DateCase{"OneDay", 86400, "1 day ago"},
        DateCase{"Days", 6 * 86400 + 86399, "6 days ago"}, DateCase{"OneWeek", 7 * 86400, "1 week ago"},
        // 2025-03-03: four weeks back, still short of a calendar month.
        DateCase{"WeeksUntilACalendarMonth", 28 * 86400, "4 weeks ago"},
        // 31 days back is the 28th of February: one calendar month.
        DateCase{"OneMonth", 31 * 86400, "1 month ago"}, DateCase{"Months", 200 * 86400, "6 months ago"},
        DateCase{"OneYear", 365 * 86400, "1 year ago"}, DateCase{"Years", 4 * 366 * 86400, "4 years ago"},
        DateCase{"Later", -5 * 60, "in 5 minutes"}, DateCase{"OneDayLater", -86400, "in 1 day"}));

// A view showing the text redraws then: the text holds until that moment and changes at it.
TEST(RelativeDateChange, ComesAtTheTurnOfItsUnit) {
    using namespace std::chrono_literals;
    EXPECT_EQ(Formatting::untilRelativeDateChanges(now.addMSecs(-2500), now), 500ms);
    EXPECT_EQ(Formatting::untilRelativeDateChanges(now.addSecs(-90), now), 30s);
    EXPECT_EQ(Formatting::untilRelativeDateChanges(now.addSecs(-3 * 3600 - 60), now), 59min);
    EXPECT_EQ(Formatting::untilRelativeDateChanges(now.addDays(-40), now), 1h);
    EXPECT_EQ(Formatting::untilRelativeDateChanges(now.addSecs(30), now), 1s);
    for (const qint64 secondsBefore : {0, 1, 59, 76, 3599, 3600, 7300}) {
        const QDateTime date = now.addSecs(-secondsBefore);
        const qint64 wait = Formatting::untilRelativeDateChanges(date, now).count();
        EXPECT_EQ(Formatting::relativeDate(date, now.addMSecs(wait - 1)), Formatting::relativeDate(date, now))
            << secondsBefore << " s";
        EXPECT_NE(Formatting::relativeDate(date, now.addMSecs(wait)), Formatting::relativeDate(date, now))
            << secondsBefore << " s";
    }
}

TEST(RelativeDateInvalid, IsEmpty) {
    EXPECT_EQ(Formatting::relativeDate(QDateTime(), now), QString());
}
