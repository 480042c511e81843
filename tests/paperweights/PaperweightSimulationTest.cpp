#include "core/paperweights/PaperweightSimulation.h"
#include "core/paperweights/RailPaperweightFrame.h"
#include "core/paperweights/RailPaperweightShipTiming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace tallix;

namespace {

using Sim = PaperweightSimulation;

PaperweightLayer layer(const char* id, qint64 bytes) {
    PaperweightLayer l;
    l.id = QString::fromLatin1(id);
    l.bytes = bytes;
    return l;
}

PaperweightConfiguration storage(qint64 capacity, QList<PaperweightLayer> layers) {
    PaperweightConfiguration c;
    c.id = PaperweightID::storage;
    c.capacityBytes = capacity;
    c.layers = std::move(layers);
    return c;
}

// Everything the simulation shows, for comparing two runs.
struct State {
    QList<double> levels;
    std::array<double, Sim::columnCount> heights;
    std::array<double, Sim::columnCount> velocities;
    PaperweightBoat boat;
    bool operator==(const State&) const = default;
};

State stateOf(const Sim& sim) {
    return {sim.currentLevels(), sim.waveHeights(), sim.waveVelocities(), sim.boat()};
}

const PaperweightConfiguration halfFull = storage(1000, {layer("a", 300), layer("b", 200)});

void stepToRest(Sim& sim) {
    for (int i = 0; i < 100'000 && sim.energy() > 0; ++i)
        sim.step(0.05);
}

} // namespace

TEST(PaperweightSimulation, WithoutLiquidEverythingStaysFlatAtTheFloor) {
    for (const auto& empty : {storage(0, {layer("a", 500)}), storage(1000, {layer("a", 0), layer("b", 0)})}) {
        Sim sim(empty);
        EXPECT_EQ(sim.currentLevels(), QList<double>(empty.layers.size(), 0.0));
        sim.shake(800);
        sim.step(0.05);
        for (int i = 0; i < Sim::columnCount; ++i) {
            EXPECT_EQ(sim.waveHeights()[i], 0);
            EXPECT_EQ(sim.waveVelocities()[i], 0);
        }
        EXPECT_EQ(sim.boat().y, Sim::boatFloor);
    }
}

TEST(PaperweightSimulation, LayoutStacksShareOfCapacityAndScalesAnOverfullStackToTheFullHeight) {
    const QList<double> half = Sim::layout(halfFull);
    ASSERT_EQ(half.size(), 2);
    EXPECT_DOUBLE_EQ(half[0], 0.3 * Sim::fullHeight);
    EXPECT_DOUBLE_EQ(half[1], 0.5 * Sim::fullHeight);
    const QList<double> over = Sim::layout(storage(100, {layer("a", 150), layer("b", -5), layer("c", 50)}));
    EXPECT_DOUBLE_EQ(over[0], 0.75 * Sim::fullHeight);
    EXPECT_DOUBLE_EQ(over[1], over[0]) << "a negative amount is no thickness";
    EXPECT_DOUBLE_EQ(over[2], Sim::fullHeight);
}

TEST(PaperweightSimulation, StepsThatAreNotPositiveAndFiniteDoNothingAndLongStepsAreCut) {
    Sim sim(halfFull);
    sim.shake(300);
    const State before = stateOf(sim);
    for (double dt : {0.0, -0.1, std::nan(""), std::numeric_limits<double>::infinity()}) {
        sim.step(dt);
        EXPECT_EQ(stateOf(sim), before) << dt;
    }
    Sim second(halfFull);
    second.shake(300);
    sim.step(1.0);
    second.step(0.05);
    EXPECT_EQ(stateOf(sim), stateOf(second)) << "one second steps like 0.05 s";
}

TEST(PaperweightSimulation, ShakesAreBoundedAndTheBoatKickIsSeeded) {
    Sim big(halfFull), limit(halfFull);
    big.shake(5000);
    limit.shake(1000);
    EXPECT_EQ(stateOf(big), stateOf(limit));
    EXPECT_EQ(big.randomState(), limit.randomState());
    EXPECT_DOUBLE_EQ(big.boat().velocityX, 67.01441909008345) << "first draw from the seed";
    EXPECT_DOUBLE_EQ(big.waveVelocities()[0], 1000);
    EXPECT_DOUBLE_EQ(big.waveVelocities()[63], -1000);

    Sim quiet(halfFull);
    quiet.shake(std::nan(""));
    EXPECT_EQ(quiet.randomState(), Sim::seed) << "a non-finite shake draws nothing";
}

TEST(PaperweightSimulation, StepsToExactRestWithEveryLevelAtItsTarget) {
    Sim sim(halfFull);
    sim.shake(1000);
    sim.update(storage(1000, {layer("a", 600), layer("b", 200)}));
    EXPECT_GT(sim.energy(), Sim::restingEnergy);
    stepToRest(sim);
    EXPECT_EQ(sim.energy(), 0);
    EXPECT_EQ(sim.currentLevels(), sim.targetLevels());
    EXPECT_EQ(sim.boat().y, std::max(sim.surfaceHeight(sim.boat().x), Sim::boatFloor));
}

TEST(PaperweightSimulation, UpdatesKeepDrawnLayersAndShowNewOnesAtOnce) {
    Sim sim(halfFull);
    const QList<double> before = sim.currentLevels();
    sim.update(storage(1000, {layer("a", 300), layer("b", 200), layer("c", 100)}));
    EXPECT_EQ(sim.currentLevels().mid(0, 2), before);
    EXPECT_DOUBLE_EQ(sim.currentLevels()[2], 0.6 * Sim::fullHeight);
    EXPECT_EQ(sim.energy(), 0);

    // A layer that grows keeps its drawn thickness and flows to the new one.
    sim.update(storage(1000, {layer("a", 500), layer("b", 200), layer("c", 100)}));
    EXPECT_DOUBLE_EQ(sim.currentLevels()[0], before[0]);
    EXPECT_GT(sim.energy(), 0);

    const State moving = stateOf(sim);
    sim.update(sim.configuration());
    EXPECT_EQ(stateOf(sim), moving) << "an equal configuration changes nothing";
}

// A long seeded run of everything the owner can do: the boat never leaves its bounds, nothing
// becomes NaN, and the run still ends at rest.
TEST(PaperweightSimulation, ASeededRandomRunStaysInBoundsAndEndsAtRest) {
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> unit(0, 1);
    Sim sim(halfFull);
    long substeps = 0;
    while (substeps < 100'000) {
        const double roll = unit(random);
        if (roll < 0.02) {
            sim.shake(unit(random) * 2400 - 1200);
        } else if (roll < 0.03) {
            QList<PaperweightLayer> layers;
            const int count = int(unit(random) * 4);
            for (int i = 0; i < count; ++i)
                layers.append(layer(i % 2 ? "a" : "c", qint64(unit(random) * 900) - 50));
            sim.update(storage(qint64(unit(random) * 1200), layers));
        } else {
            const double dt = unit(random) * 0.06;
            sim.step(dt);
            substeps += std::max(1, int(std::ceil(std::min(dt, 0.05) * 120 - 1e-9)));
        }
        const PaperweightBoat& boat = sim.boat();
        ASSERT_GE(boat.x, Sim::boatMinX);
        ASSERT_LE(boat.x, Sim::boatMaxX);
        ASSERT_GE(boat.y, std::max(sim.surfaceHeight(boat.x), Sim::boatFloor) - 1e-9);
        ASSERT_LE(std::abs(boat.angle), 0.35);
        ASSERT_TRUE(std::isfinite(sim.energy()));
        for (double h : sim.waveHeights())
            ASSERT_TRUE(std::isfinite(h));
    }
    stepToRest(sim);
    EXPECT_EQ(sim.energy(), 0);
}

TEST(RailPaperweightShipTiming, FrameIndexByTime) {
    const std::pair<double, int> cases[] = {
        {0, 0},   {0.2, 1}, {0.6, 3},  {3.99, 19},        {4.0, 0},
        {4.2, 1}, {-1, 0},  {3.8, 19}, {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 0}};
    for (const auto& [time, frame] : cases)
        EXPECT_EQ(RailPaperweightShipTiming::frameIndex(time), frame) << time;
}

TEST(RailPaperweightFrame, SamplesLayersWithTheFullWaveAndSetsTheBoatOnShallowLiquid) {
    // 10 % full: the surface at about 12, under the boat floor.
    Sim sim(storage(1000, {layer("a", 50), layer("b", 50)}));
    RailPaperweightFrame frame(sim);
    ASSERT_EQ(frame.curves.size(), 2);
    const double top = 0.1 * Sim::fullHeight;
    EXPECT_DOUBLE_EQ(frame.curves[1][10], top);
    EXPECT_DOUBLE_EQ(frame.boat.y, top) << "resting on the liquid, not at the floor";

    sim.shake(100);
    sim.step(0.05);
    frame = RailPaperweightFrame(sim);
    const double level0 = sim.currentLevels()[0], level1 = sim.currentLevels()[1];
    EXPECT_DOUBLE_EQ(frame.curves[0][5], std::max(0.0, level0 + sim.waveHeights()[5] * level0 / level1));
    EXPECT_DOUBLE_EQ(frame.curves[1][5], level1 + sim.waveHeights()[5]);

    const RailPaperweightFrame empty(Sim(storage(0, {layer("used", 0)})));
    EXPECT_EQ(empty.boat.y, 0);
    EXPECT_EQ(empty.curves[0][0], 0);

    Sim deep(halfFull);
    EXPECT_EQ(RailPaperweightFrame(deep).boat.y, deep.boat().y) << "deep liquid: the boat as simulated";
}
