// The sailing sea: fitting the ship to the view, the surface, substeps, shakes, settling and
// reconfiguring.
#include "core/sailing/SailingSeaSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tallix;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

SailingSeaSimulation sea(QSizeF size, bool compact = false, CruiseWeather weather = CruiseWeather::sunny) {
    SailingSeaSimulation s;
    s.configure(size, compact, weather);
    return s;
}

TEST(SailingSeaSimulation, EmptySizeLeavesEverythingAtTheOrigin) {
    SailingSeaSimulation s = sea({0, 0});
    EXPECT_EQ(s.surface(10), 0);
    EXPECT_EQ(s.shipSize(), QSizeF(0, 0));
    s.shake(1);
    s.step(0.1);
    s.settle();
    EXPECT_EQ(s.boat(), PaperweightBoat());
    SailingSeaSimulation negative = sea({-5, nan});
    EXPECT_EQ(negative.size(), QSizeF(0, 0));
}

TEST(SailingSeaSimulation, FitsTheShipByHeadroomOnAWideView) {
    // Sea level 146.4, wave scale 19.2, margin 2; the float allowance is min(0.0576, 0.05).
    SailingSeaSimulation s = sea({600, 240});
    EXPECT_DOUBLE_EQ(s.seaLevel(), 146.4);
    EXPECT_DOUBLE_EQ(s.waveScale(), 19.2);
    EXPECT_DOUBLE_EQ(s.margin(), 2);
    EXPECT_NEAR(s.shipSize().width(), 165.92, 0.005);
    EXPECT_NEAR(s.shipSize().height(), 110.61, 0.005);
    EXPECT_DOUBLE_EQ(s.shipSize().height(), s.shipSize().width() * 2 / 3);
    // The compact rail: capped at 42 points.
    EXPECT_DOUBLE_EQ(sea({240, 400}, true).shipSize().width(), 42);
}

TEST(SailingSeaSimulation, SurfaceStaysWithinOneWaveScaleOfTheSeaLevel) {
    SailingSeaSimulation s = sea({600, 240}, false, CruiseWeather::typhoon);
    s.shake(4);
    for (int i = 0; i < 40; ++i) {
        s.step(0.05);
        for (double x = 0; x <= 600; x += 25)
            ASSERT_LE(std::abs(s.surface(x) - s.seaLevel()), s.waveScale() + 1e-9);
    }
    EXPECT_DOUBLE_EQ(s.surface(nan), s.surface(300)) << "a non-finite x is the middle";
}

TEST(SailingSeaSimulation, StepsInSubstepsAndIgnoresBadFrameTimes) {
    SailingSeaSimulation a = sea({600, 240});
    SailingSeaSimulation b = sea({600, 240});
    a.step(1); // capped at 0.25 s: 30 substeps of 1/120 s
    for (int i = 0; i < 30; ++i)
        b.step(1.0 / 120);
    EXPECT_NEAR(a.time(), 0.25, 1e-12);
    EXPECT_NEAR(a.boat().y, b.boat().y, 1e-9);
    EXPECT_NEAR(a.boat().angle, b.boat().angle, 1e-9);
    const double time = a.time();
    for (double dt : {0.0, -1.0, nan, std::numeric_limits<double>::infinity()})
        a.step(dt);
    EXPECT_EQ(a.time(), time);
    const CruiseSeaProfile sunny = CruiseWeatherCoding::seaProfile(CruiseWeather::sunny);
    EXPECT_NEAR(a.oceanTime(), 0.25 * sunny.speed * (0.65 * sunny.roughness + 0.8), 1e-6);
}

TEST(SailingSeaSimulation, ShakesAlternateDirectionAndAreCapped) {
    SailingSeaSimulation first = sea({600, 240});
    first.shake(2);
    SailingSeaSimulation second = sea({600, 240});
    second.shake(2);
    second.shake(2);
    EXPECT_GT(first.shakeVelocity(), 0);
    EXPECT_NEAR(second.shakeVelocity(), 0, 1e-9) << "the second shake pushes back";
    EXPECT_DOUBLE_EQ(first.boat().velocityY, -1.6 * 2 * 19.2);
    EXPECT_DOUBLE_EQ(second.boat().velocityY, -2 * 1.6 * 2 * 19.2) << "both throw upward";

    SailingSeaSimulation big = sea({600, 240});
    big.shake(10);
    SailingSeaSimulation four = sea({600, 240});
    four.shake(4);
    EXPECT_EQ(big.shakeVelocity(), four.shakeVelocity());
    EXPECT_EQ(big.boat(), four.boat());
    SailingSeaSimulation ignored = sea({600, 240});
    ignored.shake(nan);
    ignored.shake(0);
    EXPECT_EQ(ignored.shakeVelocity(), 0);
}

TEST(SailingSeaSimulation, SettleRestsTheShipAtItsFloatLevelAndDriftPosition) {
    SailingSeaSimulation s = sea({600, 240});
    s.shake(3);
    s.step(0.2);
    s.step(0.2);
    s.settle();
    EXPECT_EQ(s.boat().angle, 0);
    EXPECT_EQ(s.boat().velocityY, 0);
    EXPECT_EQ(s.shakeHeight(), 0);
    const double drift = 300 + s.driftAmplitude() * std::sin(2 * M_PI * s.time() / 38);
    EXPECT_DOUBLE_EQ(s.boat().x, drift);
    double highest = s.surface(drift);
    for (int k = -64; k <= 64; ++k)
        highest = std::min(highest, s.surface(drift + 0.4 * s.shipSize().width() * k / 64));
    EXPECT_DOUBLE_EQ(s.boat().y, highest - 0.05);
}

TEST(SailingSeaSimulation, ReconfiguringTheSameSizeKeepsMotionANewSizePins) {
    SailingSeaSimulation s = sea({600, 240});
    s.shake(1);
    const double thrown = s.boat().velocityY;
    s.configure({600, 240}, false, CruiseWeather::rain);
    EXPECT_EQ(s.boat().velocityY, thrown);
    EXPECT_EQ(s.profile(), CruiseWeatherCoding::seaProfile(CruiseWeather::rain));
    s.configure({500, 240}, false, CruiseWeather::rain, CruiseSeaProfile{1, 1, 1, 1});
    EXPECT_EQ(s.boat().velocityY, 0);
    EXPECT_EQ(s.profile(), (CruiseSeaProfile{1, 1, 1, 1}));
}

} // namespace
