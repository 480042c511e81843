#include "ships/HistoricShipChecks.h"
#include "ships/ShipTreeChecks.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace tallix::test::historic;

namespace {

const QString victoryRig = QStringLiteral("classic-square-rig");

TEST(VictoryTest, Summary) {
    const auto ship = PaperweightShipBuilders::detailedVictory();
    const ShipSummary summary = summarise(*ship);
    EXPECT_TRUE(ship->name.isEmpty());
    // Nine square sails, the jib and the ensign wave; there is no flag.
    EXPECT_EQ(summary.tags, (QMap<QString, int>{{"sail", 11}}));
    EXPECT_EQ(summary.names, QStringList(9, victoryRig));
    EXPECT_NEAR(summary.min.y(), -3.8, 1e-4);
    EXPECT_EQ(summarise(*PaperweightShipBuilders::detailedVictory()), summary);
}

TEST(VictoryTest, SixteenGunPortsAndFourCannonsASide) {
    const auto ship = PaperweightShipBuilders::detailedVictory();
    for (const int side : {-1, 1}) {
        SCOPED_TRACE(side);
        const auto ports = nodesWhere(*ship, [side](const SceneNode& n) {
            return n.geometry && (extents(n) - QVector3D(1.12f, 0.82f, 0.16f)).length() < 1e-4f &&
                   n.position().z() * side > 0;
        });
        ASSERT_EQ(ports.size(), 16);
        EXPECT_FLOAT_EQ(ports.first()->position().x(), -10);
        EXPECT_FLOAT_EQ(ports.last()->position().x(), 9.6f);
        EXPECT_FLOAT_EQ(ports.last()->position().y(), 3.75f);
        const auto cannons = nodesWhere(*ship, [side](const SceneNode& n) {
            return n.geometry && n.geometry->elements.size() == 3 && std::abs(n.position().z()) == 5.55f &&
                   n.position().z() * side > 0;
        });
        ASSERT_EQ(cannons.size(), 4);
        for (const SceneNode* cannon : cannons)
            EXPECT_FLOAT_EQ(cannon->position().y(), 3.73f);
    }
}

TEST(VictoryTest, SailsDropWithTheShorterMasts) {
    const auto ship = PaperweightShipBuilders::detailedVictory();
    const auto pivots = nodesWhere(*ship, [](const SceneNode& n) { return n.name.startsWith(victoryRig); });
    ASSERT_EQ(pivots.size(), 9);
    // Mizzen, main, fore; course, topsail, topgallant.
    const double drops[] = {1.365, 0, 2.135};
    const double centres[] = {10.15, 14.4, 18.0};
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(pivots[3 * m + k]->position().y(), centres[k] - drops[m], 1e-5) << m << "," << k;
    // The main topgallant: 0.59 of 7.6 wide, its yard at 18.0 + 1.225 + 0.12.
    const SceneNode& yard = *pivots[5]->children()[1];
    EXPECT_NEAR(yard.convertPosition({}, nullptr).y(), 19.345, 1e-5);
    EXPECT_NEAR(extents(yard).y(), 1.08 * 0.59 * 7.6, 1e-4);
    for (const SceneNode* pivot : pivots)
        EXPECT_NEAR(pivot->eulerAngles().y(), std::numbers::pi / 2 - 0.13, 1e-6);
    const auto ratlines = nodesWhere(*ship, [](const SceneNode& n) {
        return n.geometry && n.geometry->firstMaterial()->lightingModel == Material::LightingModel::constant;
    });
    ASSERT_EQ(ratlines.size(), 3);
    for (const SceneNode* plane : ratlines)
        EXPECT_FLOAT_EQ(plane->position().z(), 4.9f);
}

TEST(VictoryTest, TwoBuildsAreTheSame) {
    test::expectSameTree(*PaperweightShipBuilders::detailedVictory(),
                         *PaperweightShipBuilders::detailedVictory());
}

} // namespace
