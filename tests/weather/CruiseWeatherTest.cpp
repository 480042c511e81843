// Weather kinds, the automatic cycle and the mix: the stored form, the generator's published
// outputs, every bag of many seeds, the sampling walk and the blends.
#include "core/weather/CruiseWeatherCycle.h"
#include "core/weather/CruiseWeatherMix.h"
#include "core/weather/SplitMix64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace tallix;

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(CruiseWeatherKinds, RawValuesTitlesSlotsAndProfiles) {
    EXPECT_EQ(CruiseWeatherCoding::fromRawValue("storm"), CruiseWeather::storm);
    EXPECT_EQ(CruiseWeatherCoding::fromRawValue("Sunny"), std::nullopt) << "matching is case-sensitive";
    EXPECT_EQ(CruiseWeatherCoding::fromRawValue(""), std::nullopt);
    EXPECT_EQ(CruiseWeatherCoding::title(CruiseWeather::typhoon), "Typhoon");
    EXPECT_EQ(CruiseWeatherCoding::systemImage(CruiseWeather::storm), "cloud.bolt.rain.fill");
    EXPECT_EQ(CruiseWeatherCoding::systemImage(CruiseWeather::automatic), "sparkles");
    const int expected[] = {5, 0, 1, 2, 6, 3, 7, 4, 5};
    for (CruiseWeather weather : CruiseWeatherCoding::all())
        EXPECT_EQ(CruiseWeatherCoding::slot(weather), expected[int(weather)]) << int(weather);
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(CruiseWeatherCoding::slot(CruiseWeatherMix::conditions()[k]), int(k));
    EXPECT_EQ(CruiseWeatherCoding::seaProfile(CruiseWeather::automatic),
              CruiseWeatherCoding::seaProfile(CruiseWeather::night));
    EXPECT_EQ(CruiseWeatherCoding::seaProfile(CruiseWeather::typhoon),
              (CruiseSeaProfile{1.75f, 1.9f, 0.76f, 1.2f}));
}

TEST(SplitMix64, PublishedOutputsFromStateZero) {
    SplitMix64 random{0};
    EXPECT_EQ(random.next(), 0xe220a8397b1dcdafull);
    EXPECT_EQ(random.next(), 0x6e789e6aa1b965f4ull);
    SplitMix64 unit{0};
    EXPECT_DOUBLE_EQ(unit.nextUnit(), double(0xe220a8397b1dcdafull >> 11) * 0x1.0p-53);
}

TEST(CruiseWeatherCycle, EveryBagOfAThousandSeedsIsAPermutationWithoutRepeatAndPairedHolds) {
    SplitMix64 seeds{42};
    for (int n = 0; n < 1000; ++n) {
        const CruiseWeatherCycle cycle(seeds.next(), 0);
        // Bag 0 against its wrapped predecessor, and a few ordinary bags.
        for (std::uint64_t bag : {std::uint64_t(0), std::uint64_t(1), std::uint64_t(2), std::uint64_t(977)}) {
            CruiseWeatherCycle::Order order = cycle.conditions(bag);
            const CruiseWeatherCycle::Order previous = cycle.conditions(bag - 1);
            ASSERT_NE(order.front(), previous.back()) << "seed " << cycle.seed() << " bag " << bag;
            std::sort(order.begin(), order.end());
            for (int i = 0; i < 8; ++i)
                ASSERT_EQ(int(order[size_t(i)]), i + 1) << "seed " << cycle.seed() << " bag " << bag;
            const CruiseWeatherCycle::Holds hold = cycle.holds(bag);
            double sum = 0;
            for (int i = 0; i < 4; ++i) {
                ASSERT_DOUBLE_EQ(hold[size_t(i)] + hold[size_t(i + 4)], 270);
                ASSERT_GE(hold[size_t(i)], 90);
                ASSERT_LT(hold[size_t(i)], 180);
            }
            for (double h : hold)
                sum += h;
            ASSERT_NEAR(sum, 1080, 1e-9);
        }
    }
}

TEST(CruiseWeatherCycle, ShuffleFollowsTheGeneratorStepByStep) {
    const CruiseWeatherCycle cycle(7, 0);
    SplitMix64 random{7 + 3 * 0xd1342543de82ef95ull};
    CruiseWeatherCycle::Order order{CruiseWeather::sunny,   CruiseWeather::cloudy, CruiseWeather::rain,
                                    CruiseWeather::thunder, CruiseWeather::storm,  CruiseWeather::typhoon,
                                    CruiseWeather::snow,    CruiseWeather::night};
    for (int i = 7; i >= 1; --i)
        std::swap(order[size_t(i)], order[size_t(random.next() % std::uint64_t(i + 1))]);
    EXPECT_EQ(cycle.shuffledConditions(3), order);
}

TEST(CruiseWeatherCycle, SamplesRestFadeAndBagBoundaries) {
    const CruiseWeatherCycle cycle(0x1234, 100);
    const CruiseWeatherCycle::Order order = cycle.conditions(0);
    const CruiseWeatherCycle::Holds hold = cycle.holds(0);
    const CruiseWeatherTransition first = CruiseWeatherTransition::resting(order[0]);
    EXPECT_EQ(cycle.sample(100), first);
    EXPECT_EQ(cycle.sample(50), first) << "before the start";
    EXPECT_EQ(cycle.sample(nan), first);
    EXPECT_EQ(cycle.sample(inf), first);
    const CruiseWeatherTransition fading = cycle.sample(100 + hold[0] + 3);
    EXPECT_EQ(fading.from, order[0]);
    EXPECT_EQ(fading.to, order[1]);
    EXPECT_NEAR(fading.progress, 0.5, 1e-9) << "smoothstep of half-way";
    EXPECT_EQ(cycle.sample(100 + hold[0] + 6 + 1), CruiseWeatherTransition::resting(order[1]));
    // The last fade of bag 0 leads into bag 1's first condition.
    const CruiseWeatherTransition last = cycle.sample(100 + CruiseWeatherCycle::bagDuration - 3);
    EXPECT_EQ(last.from, order[7]);
    EXPECT_EQ(last.to, cycle.conditions(1).front());
    EXPECT_NEAR(last.progress, 0.5, 1e-9);
    EXPECT_EQ(cycle.sample(100 + CruiseWeatherCycle::bagDuration),
              CruiseWeatherTransition::resting(cycle.conditions(1).front()));
}

TEST(CruiseWeatherCycle, SourcesAreInjectableAndANonFiniteStartIsZero) {
    const CruiseWeatherCycle cycle =
        CruiseWeatherCycle::make([] { return std::uint64_t(9); }, [] { return nan; });
    EXPECT_EQ(cycle.seed(), 9u);
    EXPECT_EQ(cycle.startTime(), 0);
    EXPECT_EQ(&CruiseWeatherCycle::shared(), &CruiseWeatherCycle::shared());
}

TEST(CruiseWeatherMix, TransitionsInterpolationAndSeaProfile) {
    const CruiseWeatherMix mix({CruiseWeather::rain, CruiseWeather::storm, 0.25});
    EXPECT_EQ(mix.weights, (std::array<double, 8>{0, 0, 0.75, 0.25, 0, 0, 0, 0}));
    const CruiseSeaProfile rain = CruiseWeatherCoding::seaProfile(CruiseWeather::rain);
    const CruiseSeaProfile storm = CruiseWeatherCoding::seaProfile(CruiseWeather::storm);
    const CruiseSeaProfile sea = mix.seaProfile();
    EXPECT_FLOAT_EQ(sea.roughness, 0.75f * rain.roughness + 0.25f * storm.roughness);
    EXPECT_FLOAT_EQ(sea.foam, 0.75f * rain.foam + 0.25f * storm.foam);

    EXPECT_EQ(CruiseWeatherMix({CruiseWeather::night, CruiseWeather::night, 0.7}).weights[5], 1);
    EXPECT_EQ(CruiseWeatherMix(CruiseWeatherTransition::resting(CruiseWeather::automatic)).weights[5], 1);
    EXPECT_EQ(CruiseWeatherMix({CruiseWeather::sunny, CruiseWeather::snow, 1.7}).weights[4], 1);
    EXPECT_EQ(CruiseWeatherMix({CruiseWeather::sunny, CruiseWeather::snow, nan}).weights[0], 1);
    EXPECT_EQ(CruiseWeatherMix({CruiseWeather::sunny, CruiseWeather::snow, -1}).weights[0], 1);

    const CruiseWeatherMix night(CruiseWeatherTransition::resting(CruiseWeather::night));
    EXPECT_EQ(mix.interpolated(night, 1.5), night);
    EXPECT_EQ(mix.interpolated(night, -0.2), mix);
    EXPECT_EQ(mix.interpolated(night, nan), mix);
    const CruiseWeatherMix half = mix.interpolated(night, 0.5);
    EXPECT_DOUBLE_EQ(half.weights[2], 0.375);
    EXPECT_DOUBLE_EQ(half.weights[5], 0.5);
}

} // namespace
