// The uniform record byte for byte, how missing inputs are derived, and the frame admission.
#include "core/weather/WeatherFrame.h"
#include "core/weather/CruiseWeatherDrawAdmission.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace tallix;

namespace {

void putFloat(QByteArray& bytes, int offset, float value) {
    quint32 word;
    std::memcpy(&word, &value, 4);
    qToLittleEndian(word, bytes.data() + offset);
}

void putWord(QByteArray& bytes, int offset, quint32 value) {
    qToLittleEndian(value, bytes.data() + offset);
}

TEST(WeatherUniforms, TheRecordsBytesForAFixedFrame) {
    WeatherFrame frame;
    frame.resolution = QSize(240, 214);
    frame.time = 3605.5;
    frame.dark = true;
    frame.compact = true;
    frame.lightningEnabled = false;
    frame.transition = CruiseWeatherTransition{CruiseWeather::rain, CruiseWeather::thunder, 1.7};
    frame.seaProfile = CruiseSeaProfile{0.5f, 1.25f, 0.75f, 2};
    frame.oceanTime = 12.5;
    frame.mix = CruiseWeatherMix({CruiseWeather::rain, CruiseWeather::thunder, 0.25});
    ResourceOceanRenderData ocean;
    ocean.layers = {{1, 0, 0, 0.5f}, {0, 1, 0, 1}};
    frame.resourceOcean = ocean;

    QByteArray expected(112, '\0');
    putFloat(expected, 0, 240);
    putFloat(expected, 4, 214);
    putFloat(expected, 8, 5.5f); // wrapped at an hour
    putWord(expected, 12, 2);    // rain's slot
    putFloat(expected, 16, 1);
    putFloat(expected, 20, 1);
    putFloat(expected, 24, 0);
    putWord(expected, 28, 6); // thunder's slot
    putFloat(expected, 32, 0.5f);
    putFloat(expected, 36, 1.25f);
    putFloat(expected, 40, 0.75f);
    putFloat(expected, 44, 2);
    putFloat(expected, 48, 1); // progress clamped
    putFloat(expected, 52, 12.5f);
    putFloat(expected, 64 + 8, 0.75f); // slot 2
    putFloat(expected, 80 + 8, 0.25f); // slot 6
    putFloat(expected, 96, 2);
    putFloat(expected, 100, 65);
    EXPECT_EQ(WeatherUniforms::make(frame).bytes().toHex(' '), expected.toHex(' '));
}

TEST(WeatherUniforms, MissingInputsAreDerivedFromTheWeather) {
    WeatherFrame frame;
    frame.resolution = QSize(0, -4);
    frame.time = 10;
    frame.weather = CruiseWeather::storm;
    const WeatherUniforms u = WeatherUniforms::make(frame);
    EXPECT_EQ(u.resolution[0], 1);
    EXPECT_EQ(u.resolution[1], 1);
    EXPECT_EQ(u.weather, 3u);
    EXPECT_EQ(u.nextWeather, 3u);
    EXPECT_EQ(u.weatherWeightsLow[3], 1);
    const CruiseSeaProfile storm = CruiseWeatherCoding::seaProfile(CruiseWeather::storm);
    EXPECT_EQ(u.sea[0], storm.roughness);
    EXPECT_EQ(u.sea[3], storm.foam);
    EXPECT_FLOAT_EQ(u.transition[1],
                    float(10 * double(storm.speed) * (double(storm.roughness) * 0.65 + 0.8)));
    EXPECT_EQ(u.allowsLightning, 1);
    EXPECT_EQ(u.resourceOcean[0], 0);
    EXPECT_EQ(u.resourceOcean[1], 0);

    frame.transition = CruiseWeatherTransition{CruiseWeather::sunny, CruiseWeather::rain,
                                               std::numeric_limits<double>::quiet_NaN()};
    frame.time = std::numeric_limits<double>::infinity();
    const WeatherUniforms bad = WeatherUniforms::make(frame);
    EXPECT_EQ(bad.transition[0], 0);
    EXPECT_EQ(bad.time, 0);
    EXPECT_EQ(bad.transition[1], 0) << "a non-finite wave clock is 0";
}

TEST(CruiseWeatherDrawAdmission, AThirdRequestPendsAndOneCompletionRedrawsOnce) {
    CruiseWeatherDrawAdmission admission;
    EXPECT_TRUE(admission.admit());
    EXPECT_TRUE(admission.admit());
    EXPECT_FALSE(admission.admit());
    EXPECT_FALSE(admission.admit());
    EXPECT_TRUE(admission.pending());
    EXPECT_EQ(admission.inFlight(), 2);
    EXPECT_TRUE(admission.complete()) << "the collapsed requests redraw once";
    EXPECT_FALSE(admission.complete());
    EXPECT_FALSE(admission.complete()) << "nothing in flight";
    EXPECT_EQ(admission.inFlight(), 0);

    EXPECT_TRUE(admission.admit());
    EXPECT_TRUE(admission.admit());
    admission.abandon();
    EXPECT_TRUE(admission.pending()) << "the frame still in flight retries on completion";
    admission.abandon();
    EXPECT_FALSE(admission.pending());
}

} // namespace
