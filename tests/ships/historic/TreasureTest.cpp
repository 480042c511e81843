#include "ships/HistoricShipChecks.h"
#include "ships/ShipTreeChecks.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace tallix;
using namespace tallix::test;
using namespace tallix::test::historic;
using Part = PaperweightShipAnimation::Part;

namespace {

TEST(TreasureTest, Summary) {
    const auto ship = PaperweightShipBuilders::detailedTreasure();
    const ShipSummary summary = summarise(*ship);
    EXPECT_TRUE(ship->name.isEmpty());
    EXPECT_EQ(summary.tags, (QMap<QString, int>{{"sail", 9}}));
    EXPECT_TRUE(summary.names.isEmpty());
    EXPECT_NEAR(summary.min.y(), -3.8, 1e-4);
    EXPECT_EQ(summarise(*PaperweightShipBuilders::detailedTreasure()), summary);
}

TEST(TreasureTest, FiveFanSailsAndFourPennants) {
    const auto ship = PaperweightShipBuilders::detailedTreasure();
    const auto sails = nodesWhere(*ship, [](const SceneNode& n) { return hasTag(n, Part::sail); });
    ASSERT_EQ(sails.size(), 9);
    QList<float> fans;
    QList<float> pennants;
    for (const SceneNode* sail : sails) {
        if (sail->geometry)
            pennants.append(sail->geometry->boundingBox().min.x());
        else
            fans.append(sail->position().x());
    }
    EXPECT_EQ(fans, (QList<float>{-8.8f, -4.1f, 1.0f, 6.3f, 11.0f}));
    EXPECT_EQ(pennants, (QList<float>{-8.8f, -4.1f, 1.0f, 6.3f}));
    for (const SceneNode* sail : sails)
        if (!sail->geometry)
            EXPECT_EQ(sail->children().size(), 1u + 96u);
    // Mast ropes lean aft to the −z side only.
    const auto ropes = nodesWhere(*ship, [](const SceneNode& n) {
        return isRod(n) && n.parent()->parent() == nullptr && std::abs(rodRadius(n) - 0.05f) < 1e-6f;
    });
    ASSERT_EQ(ropes.size(), 5);
    for (const SceneNode* rope : ropes)
        EXPECT_LT(rope->position().z(), 0);
}

TEST(TreasureTest, EyesLookOutboardAndTheDeckLiesFlat) {
    const auto ship = PaperweightShipBuilders::detailedTreasure();
    const auto discs = nodesWhere(*ship, [](const SceneNode& n) {
        return n.geometry && !PaperweightShipAnimation::taggedPart(n) && n.geometry->positions.size() >= 19 &&
               n.geometry->normals.first() == QVector3D(0, 0, 1) && n.geometry->boundingBox().min.z() == 0 &&
               n.geometry->boundingBox().max.z() == 0;
    });
    ASSERT_EQ(discs.size(), 4);
    QSet<const Material*> materials;
    for (const SceneNode* disc : discs) {
        const QVector3D facing = disc->worldTransform().mapVector(QVector3D(0, 0, 1));
        EXPECT_GT(facing.z() * disc->position().z(), 0);
        materials.insert(disc->geometry->firstMaterial().get());
    }
    EXPECT_EQ(materials.size(), 4);
    const SceneNode& deck = *ship->children()[1];
    EXPECT_EQ(deck.position(), QVector3D(0, 6.34f, 0));
    EXPECT_FLOAT_EQ(deck.eulerAngles().x(), float(std::numbers::pi / 2));
    const BoundingBox plan = deck.geometry->boundingBox();
    EXPECT_NEAR(plan.max.x(), 15.6, 1e-4);
    // The hatch bars: 0.05 above the hatch's top, 0.4 shorter than it.
    const auto bars = nodesWhere(*ship, [](const SceneNode& n) {
        return isRod(n) && std::abs(rodRadius(n) - 0.055f) < 1e-6f && n.position().z() == 0;
    });
    ASSERT_EQ(bars.size(), 4);
    for (const SceneNode* bar : bars) {
        EXPECT_FLOAT_EQ(bar->position().y(), 7.0f);
        EXPECT_NEAR(extents(*bar).y(), 2.2, 1e-5);
    }
}

TEST(TreasureTest, TwoBuildsAreTheSame) {
    test::expectSameTree(*PaperweightShipBuilders::detailedTreasure(),
                         *PaperweightShipBuilders::detailedTreasure());
}

} // namespace
