#include "ships/HistoricShipChecks.h"
#include "ships/ShipTreeChecks.h"
#include "ships/historic/VikingBuilder.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace tallix::test::historic;
using Part = PaperweightShipAnimation::Part;

namespace {

TEST(VikingTest, Summary) {
    const auto ship = PaperweightShipBuilders::detailedViking();
    const ShipSummary summary = summarise(*ship);
    EXPECT_TRUE(ship->name.isEmpty());
    EXPECT_EQ(summary.tags, (QMap<QString, int>{{"oar", 12}, {"sail", 2}}));
    EXPECT_EQ(summary.names, QStringList{"classic-square-rig"});
    EXPECT_NEAR(summary.min.y(), -3.0, 1e-4);
    EXPECT_EQ(summarise(*PaperweightShipBuilders::detailedViking()), summary);
    const SceneNode& deck = *ship->children()[1];
    EXPECT_EQ(deck.position(), QVector3D(0, 3.59f, 0));
}

TEST(VikingTest, ShieldsSitFurtherInboardTowardsTheEnds) {
    const auto ship = PaperweightShipBuilders::detailedViking();
    // Rims: 24-segment cones of radius 1 turned to face across the ship.
    const auto rims = nodesWhere(*ship, [](const SceneNode& n) {
        return n.geometry && n.geometry->elements.size() == 3 && std::abs(extents(n).x() - 2) < 1e-4f &&
               std::abs(extents(n).y() - 0.16f) < 1e-4f;
    });
    ASSERT_EQ(rims.size(), 16);
    struct Case {
        float x;
        double z;
    };
    for (const Case c : {Case{9.5f, 3.2325}, Case{-9.4f, 3.239}, Case{-1.3f, 3.7655}}) {
        int found = 0;
        for (const SceneNode* rim : rims) {
            if (rim->position().x() != c.x)
                continue;
            ++found;
            EXPECT_NEAR(std::abs(rim->position().z()), c.z, 1e-6) << c.x;
        }
        EXPECT_EQ(found, 2) << c.x;
    }
    // The faces look outboard and repeat the same colours on both sides, stern to bow.
    const auto faces = nodesWhere(*ship, [](const SceneNode& n) {
        return n.geometry && n.geometry->positions.size() == 26 &&
               !n.geometry->firstMaterial()->diffuseImage.isNull();
    });
    ASSERT_EQ(faces.size(), 16);
    for (int i = 0; i < 16; ++i) {
        const QVector3D facing = faces[i]->worldTransform().mapVector(QVector3D(0, 0, 1));
        EXPECT_GT(facing.z() * faces[i]->position().z(), 0) << i;
        EXPECT_EQ(faces[i]->geometry->firstMaterial()->diffuseImage,
                  PaperweightShipFactory::vikingShield(i % 8));
    }
}

TEST(VikingTest, TwelveOarsSwingFromTheirPivots) {
    const auto ship = PaperweightShipBuilders::detailedViking();
    const auto oars = nodesWhere(*ship, [](const SceneNode& n) { return hasTag(n, Part::oar); });
    ASSERT_EQ(oars.size(), 12);
    for (const SceneNode* oar : oars) {
        EXPECT_FALSE(oar->geometry);
        ASSERT_EQ(oar->children().size(), 2u);
        EXPECT_TRUE(isRod(*oar->children()[0]));
        EXPECT_NEAR(extents(*oar->children()[0]).y(), std::sqrt(19.5), 1e-5);
        EXPECT_FLOAT_EQ(oar->position().y(), 2.6f);
        // The blade reaches outboard of its side.
        EXPECT_GT(oar->children()[1]->convertPosition({}, nullptr).z() * oar->position().z(), 0);
    }
    const auto sails = nodesWhere(*ship, [](const SceneNode& n) { return hasTag(n, Part::sail); });
    ASSERT_EQ(sails.size(), 2);
    EXPECT_NEAR(sails[0]->eulerAngles().y(), std::numbers::pi / 2, 1e-6);
}

TEST(VikingTest, PaintedCanvasShieldsAndTheSternCurl) {
    const QImage& canvas = PaperweightShipFactory::vikingCanvas();
    ASSERT_EQ(canvas.size(), QSize(256, 192));
    // Stripes of 32 pixels, two seams in each, none on a boundary.
    EXPECT_EQ(QColor(canvas.pixel(16, 96)), QColor(0xac, 0x44, 0x39));
    EXPECT_EQ(QColor(canvas.pixel(48, 96)), QColor(0xe9, 0xdd, 0xbf));
    EXPECT_EQ(QColor(canvas.pixel(32, 96)), QColor(0xe9, 0xdd, 0xbf));
    for (int c = 8; c <= 248; c += 16) {
        EXPECT_NE(canvas.pixel(c, 96), canvas.pixel(c - 4, 96)) << c;
        EXPECT_NE(canvas.pixel(c - 1, 96), canvas.pixel(c - 4, 96)) << c;
    }
    for (int boundary = 32; boundary < 256; boundary += 32)
        EXPECT_EQ(canvas.pixel(boundary, 96), canvas.pixel(boundary + 4, 96)) << boundary;
    EXPECT_NE(canvas.pixel(3, 96), canvas.pixel(16, 96));

    const QImage one = PaperweightShipFactory::vikingShield(1);
    const QImage five = PaperweightShipFactory::vikingShield(5);
    ASSERT_EQ(one.size(), QSize(64, 64));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(one.pixel(x, y), five.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(QColor(one.pixel(16, 16)), QColor(0xd4, 0xb2, 0x60));
    EXPECT_EQ(QColor(one.pixel(32, 16)), QColor(0xe6, 0xd8, 0xaf));
    EXPECT_EQ(QColor(one.pixel(32, 2)), QColor(0x51, 0x43, 0x33));
    EXPECT_EQ(qAlpha(one.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(PaperweightShipFactory::vikingShield(2).pixel(16, 16)), QColor(0x4e, 0x7b, 0x8d));

    SceneNode stern;
    PaperweightShipFactory::dragonStem(stern, false, std::make_shared<Material>(),
                                       std::make_shared<Material>());
    ASSERT_EQ(stern.children().size(), 2u);
    EXPECT_EQ(stern.children()[1]->geometry->positions.size(), 147);
    EXPECT_EQ(stern.children()[1]->geometry->triangleCount(), 240);
    EXPECT_LT(stern.children()[0]->geometry->boundingBox().max.x(), -12);
    SceneNode bow;
    PaperweightShipFactory::dragonStem(bow, true, std::make_shared<Material>(), std::make_shared<Material>());
    EXPECT_EQ(bow.children().size(), 1u + 1u + 2u + 1u + 1u + 3u);
    EXPECT_GT(bow.children()[0]->geometry->boundingBox().min.x(), 12);
}

TEST(VikingTest, TwoBuildsAreTheSame) {
    test::expectSameTree(*PaperweightShipBuilders::detailedViking(),
                         *PaperweightShipBuilders::detailedViking());
}

} // namespace
