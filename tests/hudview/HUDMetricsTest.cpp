#include "ui/hudview/HUDMetrics.h"
#include "ui/hudview/HUDRailValues.h"
#include "ui/icons/SymbolIcon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tallix;

namespace {

struct HeightCase {
    const char* name;
    int rows;
    double cap;
    bool tiles;
    double expected;
};

void PrintTo(const HeightCase& c, std::ostream* os) {
    *os << c.name;
}

class RailHeight : public ::testing::TestWithParam<HeightCase> {};

TEST_P(RailHeight, FollowsRowsGapsTilesFloorAndCap) {
    const HeightCase& c = GetParam();
    EXPECT_DOUBLE_EQ(HUDMetrics::railHeight(c.rows, c.cap, c.tiles), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RailHeight,
    ::testing::Values(HeightCase{"no rows: the floor", 0, 868, false, 120},
                      HeightCase{"one row", 1, 868, false, 149}, HeightCase{"two rows", 2, 868, false, 243},
                      HeightCase{"three rows", 3, 868, false, 337},
                      HeightCase{"tiles, no rows", 0, 868, true, 185},
                      HeightCase{"tiles, one row", 1, 868, true, 269},
                      HeightCase{"tiles, two rows", 2, 868, true, 363},
                      HeightCase{"ten rows reach the cap", 10, 868, false, 868},
                      HeightCase{"a cap under the floor counts as the floor", 5, 50, false, 120},
                      HeightCase{"a negative count is none", -3, 868, false, 120}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(HeightCap, KeepsTheScaledPanelWithinTheDisplay) {
    EXPECT_DOUBLE_EQ(HUDMetrics::heightCap(900, 1), 868);
    EXPECT_DOUBLE_EQ(HUDMetrics::heightCap(900, 2), 434);
    EXPECT_DOUBLE_EQ(HUDMetrics::heightCap(100, 1), 120);
    // A scale of 0.1 or less counts as 0.1.
    EXPECT_DOUBLE_EQ(HUDMetrics::heightCap(900, 0.05), 8680);
    EXPECT_DOUBLE_EQ(HUDMetrics::heightCap(900, 0), 8680);
    EXPECT_DOUBLE_EQ(HUDMetrics::heightCap(900, -1), 8680);
}

TEST(DesiredSize, StatesWithoutRowsTakeTheSmallRailWhateverTheRows) {
    for (auto kind : {UsageState::Kind::connecting, UsageState::Kind::signedOut,
                      UsageState::Kind::unavailable, UsageState::Kind::empty}) {
        EXPECT_EQ(HUDMetrics::desiredSize(kind, 4, 900, 1, true), QSizeF(84, 120)) << int(kind);
    }
    EXPECT_EQ(HUDMetrics::desiredSize(UsageState::Kind::current, 10, 900, 1, false), QSizeF(84, 868));
    EXPECT_EQ(HUDMetrics::desiredSize(UsageState::Kind::stale, 1, 900, 1, true), QSizeF(84, 269));
    // At scale 2 the cap is 434 points, so the panel is 868 tall on screen.
    const QSizeF atTwo = HUDMetrics::desiredSize(UsageState::Kind::current, 10, 900, 2, false);
    EXPECT_EQ(atTwo, QSizeF(84, 434));
    EXPECT_EQ(HUDMetrics::scaled(atTwo, 2), QSizeF(168, 868));
    EXPECT_EQ(HUDMetrics::desiredSize(UsageState::Kind::current, 6, 100, 1, false), QSizeF(84, 120));
}

TEST(DesiredSize, SimpleRailCapsLikeTheFullOne) {
    EXPECT_EQ(HUDMetrics::legacyDesiredSize(0, 900, 1), QSizeF(84, 120));
    EXPECT_EQ(HUDMetrics::legacyDesiredSize(1, 900, 1), QSizeF(84, 149));
    EXPECT_EQ(HUDMetrics::legacyDesiredSize(3, 900, 1), QSizeF(84, 337));
    EXPECT_EQ(HUDMetrics::legacyDesiredSize(4, 400, 1), QSizeF(84, 368));
    const QSizeF three = HUDMetrics::legacyDesiredSize(3, 400, 1.5);
    EXPECT_NEAR(three.height(), 245.333, 0.001);
    const QSizeF onScreen = HUDMetrics::scaled(three, 1.5);
    EXPECT_DOUBLE_EQ(onScreen.width(), 126);
    EXPECT_NEAR(onScreen.height(), 368, 1e-9);
}

struct OpacityCase {
    const char* name;
    UsageState::Kind kind;
    bool hovered;
    double setting;
    bool critical;
    double expected;
};

void PrintTo(const OpacityCase& c, std::ostream* os) {
    *os << c.name;
}

class RailOpacity : public ::testing::TestWithParam<OpacityCase> {};

TEST_P(RailOpacity, FollowsStateHoverSettingAndCriticalLimits) {
    const OpacityCase& c = GetParam();
    EXPECT_DOUBLE_EQ(HUDMetrics::opacity(c.kind, c.hovered, c.setting, c.critical), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RailOpacity,
    ::testing::Values(
        OpacityCase{"setting", UsageState::Kind::current, false, 0.5, false, 0.5},
        OpacityCase{"critical raises a low setting", UsageState::Kind::current, false, 0.5, true, 0.92},
        OpacityCase{"critical keeps a high setting", UsageState::Kind::stale, false, 0.95, true, 0.95},
        OpacityCase{"hovered", UsageState::Kind::current, true, 0.5, true, 1},
        OpacityCase{"connecting", UsageState::Kind::connecting, false, 0.3, false, 1},
        OpacityCase{"signed out", UsageState::Kind::signedOut, false, 0.3, false, 1},
        OpacityCase{"unavailable", UsageState::Kind::unavailable, false, 0.3, true, 1},
        OpacityCase{"empty", UsageState::Kind::empty, false, 0.3, false, 1}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

QuotaSnapshot row(double primary, std::optional<double> secondary = std::nullopt) {
    QuotaSnapshot s;
    s.id = QStringLiteral("r");
    s.remainingPercent = primary;
    if (secondary) {
        QuotaWindowSnapshot w;
        w.remainingPercent = *secondary;
        s.secondaryWindow = w;
    }
    return s;
}

TEST(RailValues, CriticalAndSeverityLookAtBothWindowsOfEveryRow) {
    EXPECT_FALSE(HUDRailValues::hasCriticalQuota({}));
    EXPECT_EQ(HUDRailValues::currentLimitSeverity({}), QuotaSeverity::abundant);
    // 55 % left in the primary window, 9 % in the secondary: critical.
    EXPECT_TRUE(HUDRailValues::hasCriticalQuota({row(80), row(55, 9)}));
    EXPECT_EQ(HUDRailValues::currentLimitSeverity({row(80), row(55, 9)}), QuotaSeverity::critical);
    EXPECT_TRUE(HUDRailValues::hasCriticalQuota({row(10)}));
    EXPECT_FALSE(HUDRailValues::hasCriticalQuota({row(10.5, 11)}));
    EXPECT_EQ(HUDRailValues::currentLimitSeverity({row(70, 35), row(50)}), QuotaSeverity::caution);
    EXPECT_EQ(HUDRailValues::currentLimitSeverity({row(std::numeric_limits<double>::quiet_NaN())}),
              QuotaSeverity::abundant);
}

} // namespace

namespace {

TEST(RailSymbols, EverySymbolTheRailAsksForIsDrawn) {
    for (const char* name : {"wifi.slash", "person.crop.circle.badge.xmark", "circle.dotted",
                             "arrow.up.forward", "arrow.clockwise", "gearshape", "water.waves", "sparkles",
                             "sun.max.fill", "cloud.fill", "cloud.rain.fill", "cloud.bolt.fill",
                             "cloud.bolt.rain.fill", "hurricane", "cloud.snow.fill", "moon.stars.fill"})
        EXPECT_TRUE(tallix::SymbolIcon::has(QString::fromLatin1(name))) << name;
}

} // namespace
