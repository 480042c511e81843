#include "core/usage/QuotaSeverity.h"
#include "support/SeverityName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tallix;

namespace {

struct Grade {
    double remaining;
    QuotaSeverity expected;
};

void PrintTo(const Grade& g, std::ostream* os) {
    *os << g.remaining << " % left -> " << test::severityName(g.expected);
}

class Ladder : public ::testing::TestWithParam<Grade> {};

QuotaSnapshot limit(double primary, std::optional<double> secondary) {
    QuotaSnapshot s;
    s.id = QStringLiteral("five_hour");
    s.toolID = AIToolID::chatGPT();
    s.remainingPercent = primary;
    s.usedPercent = 100 - primary;
    if (secondary)
        s.secondaryWindow = QuotaWindowSnapshot{100 - *secondary, *secondary, std::nullopt, 10080};
    return s;
}

} // namespace

TEST_P(Ladder, GradesTheRemainingPercent) {
    EXPECT_STREQ(test::severityName(quotaSeverity(GetParam().remaining)),
                 test::severityName(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, Ladder,
    ::testing::Values(Grade{-50, QuotaSeverity::critical}, Grade{0, QuotaSeverity::critical},
                      Grade{10, QuotaSeverity::critical}, Grade{10.0001, QuotaSeverity::low},
                      Grade{20, QuotaSeverity::low}, Grade{20.5, QuotaSeverity::caution},
                      Grade{40, QuotaSeverity::caution}, Grade{40.01, QuotaSeverity::healthy},
                      Grade{60, QuotaSeverity::healthy}, Grade{60.0001, QuotaSeverity::abundant},
                      Grade{100, QuotaSeverity::abundant}, Grade{250, QuotaSeverity::abundant},
                      Grade{std::numeric_limits<double>::quiet_NaN(), QuotaSeverity::abundant},
                      Grade{-std::numeric_limits<double>::infinity(), QuotaSeverity::critical}));

TEST(QuotaSeverity, SharesGradeWhatIsLeft) {
    EXPECT_EQ(quotaSeverityOfShare(0), QuotaSeverity::abundant);
    EXPECT_EQ(quotaSeverityOfShare(-1), QuotaSeverity::abundant);
    EXPECT_EQ(quotaSeverityOfShare(0.5), QuotaSeverity::healthy);
    EXPECT_EQ(quotaSeverityOfShare(0.85), QuotaSeverity::low);
    EXPECT_EQ(quotaSeverityOfShare(0.9), QuotaSeverity::critical);
    EXPECT_EQ(quotaSeverityOfShare(3), QuotaSeverity::critical);
}

TEST(QuotaSeverity, EachWindowHasItsOwnGradeAndTheLimitTakesTheWorse) {
    const QuotaSnapshot twoWindows = limit(80, 8);
    EXPECT_EQ(quotaSeverity(twoWindows.remainingPercent), QuotaSeverity::abundant);
    EXPECT_EQ(secondarySeverity(twoWindows), QuotaSeverity::critical);
    EXPECT_EQ(lowestSeverity(twoWindows), QuotaSeverity::critical);

    const QuotaSnapshot oneWindow = limit(35, std::nullopt);
    EXPECT_EQ(secondarySeverity(oneWindow), std::nullopt);
    EXPECT_EQ(lowestSeverity(oneWindow), QuotaSeverity::caution);

    EXPECT_EQ(lowestSeverity(limit(60, 9)), QuotaSeverity::critical);
    EXPECT_EQ(lowestSeverity(limit(9, 90)), QuotaSeverity::critical);
}
