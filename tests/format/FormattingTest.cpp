#include "core/format/Formatting.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tallix;

namespace {

struct MemoryCase {
    const char* name;
    quint64 bytes;
    const char* text;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.name;
}

class MemoryCount : public ::testing::TestWithParam<MemoryCase> {};

constexpr quint64 MiB = quint64(1) << 20;
constexpr quint64 GiB = quint64(1) << 30;

} // namespace

TEST_P(MemoryCount, FollowsTheMemoryStyle) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(Formatting::memoryCount(GetParam().bytes, english), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Table, MemoryCount,
    ::testing::Values(
        // Qt's own formatter would say "0 bytes", "500 bytes", "1.00 MB", "1.00 GB".
        MemoryCase{"ZeroIsMegabytes", 0, "0 MB"}, MemoryCase{"BytesAreNeverShown", 500, "0 MB"},
        MemoryCase{"TenthOfAMegabyte", 100 * 1024, "0.1 MB"}, MemoryCase{"WholeMegabyte", MiB, "1 MB"},
        MemoryCase{"OneDecimalForMegabytes", MiB + MiB / 2, "1.5 MB"},
        MemoryCase{"MegabytesRoundToOneDecimal", MiB + MiB * 26 / 100, "1.3 MB"},
        MemoryCase{"HundredsOfMegabytes", 512 * MiB, "512 MB"},
        // Just below 2^30 bytes is still megabytes, grouped like any number of the locale.
        MemoryCase{"LastByteBeforeAGigabyte", GiB - 1, "1,024 MB"}, MemoryCase{"OneGigabyte", GiB, "1 GB"},
        MemoryCase{"TwoDecimalsForGigabytes", GiB + GiB / 8, "1.13 GB"},
        MemoryCase{"HalfGigabyte", GiB + GiB / 2, "1.5 GB"},
        MemoryCase{"SixteenGigabytes", 16 * GiB, "16 GB"},
        MemoryCase{"TerabytesStayGigabytes", 2048 * GiB, "2,048 GB"},
        MemoryCase{"LargestSignedValue", quint64(std::numeric_limits<qint64>::max()), "8,589,934,592 GB"},
        MemoryCase{"AboveTheLargestSignedValueReadsAsIt", std::numeric_limits<quint64>::max(),
                   "8,589,934,592 GB"}));

TEST(MemoryCountLocale, NumbersFollowTheLocale) {
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(Formatting::memoryCount(MiB + MiB / 2, german), QStringLiteral("1,5 MB"));
    EXPECT_EQ(Formatting::memoryCount(GiB * 3 / 2, german), QStringLiteral("1,5 GB"));
    EXPECT_EQ(Formatting::memoryCount(2048 * GiB, german), QStringLiteral("2.048 GB"));
}

TEST(WholePercent, HalvesAwayFromZeroWithoutMinusZero) {
    EXPECT_EQ(Formatting::wholePercent(12.5), "13");
    EXPECT_EQ(Formatting::wholePercent(12.49), "12");
    EXPECT_EQ(Formatting::wholePercent(99.5), "100");
    EXPECT_EQ(Formatting::wholePercent(-0.4), "0") << "never -0";
    EXPECT_EQ(Formatting::wholePercent(-2.5), "-3");
    EXPECT_EQ(Formatting::wholePercent(std::numeric_limits<double>::quiet_NaN()), "0");
}
