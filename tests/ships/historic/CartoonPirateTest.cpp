#include "ships/HistoricShipChecks.h"
#include "ships/ShipTreeChecks.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace tallix;
using namespace tallix::test;
using namespace tallix::test::historic;
using Part = PaperweightShipAnimation::Part;

namespace {

TEST(CartoonPirateTest, Summary) {
    const auto ship = PaperweightShipBuilders::cartoonPirate();
    const ShipSummary summary = summarise(*ship);
    EXPECT_TRUE(ship->name.isEmpty());
    EXPECT_EQ(summary.tags, (QMap<QString, int>{{"flag", 1}, {"sail", 1}}));
    EXPECT_EQ(summary.names, (QStringList{"classic-square-rig", "square-yard"}));
    EXPECT_NEAR(summary.min.y(), -5.2, 1e-4);
    EXPECT_EQ(summarise(*PaperweightShipBuilders::cartoonPirate()), summary);
    // The yard and the lifts turn with the pivot, 0.35 rad off square.
    const auto pivots = nodesWhere(*ship, [](const SceneNode& n) { return n.name == "classic-square-rig"; });
    ASSERT_EQ(pivots.size(), 1);
    EXPECT_FALSE(PaperweightShipAnimation::taggedPart(*pivots[0]));
    EXPECT_NEAR(pivots[0]->eulerAngles().y(), 1.2207963267948965, 1e-6);
    const auto yards = nodesWhere(*ship, [](const SceneNode& n) { return n.name == "square-yard"; });
    ASSERT_EQ(yards.size(), 1);
    EXPECT_EQ(yards[0]->parent(), pivots[0]);
    int lifts = 0;
    for (const auto& child : pivots[0]->children())
        lifts += child->geometry && child->geometry->positions.size() == 12;
    EXPECT_EQ(lifts, 2);
}

TEST(CartoonPirateTest, EachSideHasItsRailsPostsWindowsAndPortholes) {
    const auto ship = PaperweightShipBuilders::cartoonPirate();
    for (const int side : {-1, 1}) {
        SCOPED_TRACE(side);
        int rails = 0, posts = 0, panes = 0;
        QSet<const Material*> paneMaterials;
        for (const auto& child : ship->children()) {
            if (!child->geometry || child->position().z() * side <= 0)
                continue;
            if (isRod(*child)) {
                const float r = rodRadius(*child);
                for (const float course : {0.17f, 0.12f, 0.095f})
                    rails += std::abs(r - course) < 1e-6f;
                if (std::abs(r - 0.11f) < 1e-6f) {
                    ++posts;
                    EXPECT_LT(child->position().x(), 12.8f);
                }
            } else if ((extents(*child) - QVector3D(0.68f, 0.91f, 0.13f)).length() < 1e-4f) {
                ++panes;
                paneMaterials.insert(child->geometry->firstMaterial().get());
            }
        }
        EXPECT_EQ(rails, 21);
        EXPECT_EQ(posts, 7);
        EXPECT_EQ(panes, 3);
        EXPECT_EQ(paneMaterials.size(), 3);
    }
    // Anchor parts (radius 0.13–0.16 rods and their end balls) only at z = 3.65.
    const auto anchor = nodesWhere(*ship, [](const SceneNode& n) { return n.position().z() == 3.65f; });
    EXPECT_EQ(anchor.size(), 6);
    EXPECT_TRUE(nodesWhere(*ship, [](const SceneNode& n) { return n.position().z() == -3.65f; }).isEmpty());
}

TEST(CartoonPirateTest, TheFlagWavesMoreTowardsItsFly) {
    const auto ship = PaperweightShipBuilders::cartoonPirate();
    const auto flags = nodesWhere(*ship, [](const SceneNode& n) { return hasTag(n, Part::flag); });
    ASSERT_EQ(flags.size(), 1);
    const Geometry& flag = *flags[0]->geometry;
    ASSERT_EQ(flag.positions.size(), 4 * 13);
    EXPECT_EQ(flag.triangleCount(), 3 * 12 * 2);
    EXPECT_FLOAT_EQ(flag.positions[0].z(), 0.2f);
    EXPECT_FLOAT_EQ(flag.positions[0].x(), 0.4f);
    EXPECT_NEAR(flag.positions[12].x(), 3.4, 1e-6);
    EXPECT_EQ(flag.uvs[0], QVector2D(0, 1));
    EXPECT_EQ(flag.firstMaterial()->diffuseImage.cacheKey(), PaperweightShipFactory::pirateFlag().cacheKey());
    // The crow's nest widens upward, its rail on the rim.
    const auto nests =
        nodesWhere(*ship, [](const SceneNode& n) { return n.position() == QVector3D(0, 20, 0); });
    ASSERT_EQ(nests.size(), 1);
    EXPECT_NEAR(extents(*nests[0]).x(), 3.2, 1e-4);
}

TEST(CartoonPirateTest, TwoBuildsAreTheSame) {
    test::expectSameTree(*PaperweightShipBuilders::cartoonPirate(),
                         *PaperweightShipBuilders::cartoonPirate());
}

} // namespace
