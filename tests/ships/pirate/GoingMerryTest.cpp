#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include "ships/FleetTableChecks.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
namespace Factory = tallix::PaperweightShipFactory;
using Part = PaperweightShipAnimation::Part;

namespace {

const SceneNode& merryChild(const SceneNode& parent, size_t i) {
    return *parent.children().at(i);
}

void expectMerryNear(const QVector3D& actual, const QVector3D& expected) {
    EXPECT_LT((actual - expected).length(), 1e-4f)
        << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") against (" << expected.x()
        << ", " << expected.y() << ", " << expected.z() << ")";
}

const QImage& clothPicture(const SceneNode& sailNode) {
    return merryChild(merryChild(sailNode, 0), 0).geometry->firstMaterial()->diffuseImage;
}

// Hull 68, belt 2, two one-mast rigs of 17, cabin 35, side trim 12, the figurehead, trees 15.
constexpr size_t mainSail = 71, aftSail = 88, sideTrim = 139, figurehead = 151, trees = 152;

void merryAnchors(const SceneNode& root) {
    ASSERT_EQ(root.children().size(), 167u);
    EXPECT_EQ(merryChild(root, 0).name, "crafted-hull");
    EXPECT_EQ(merryChild(root, mainSail).name, "pirate-square-rig-0-0");
    EXPECT_EQ(merryChild(root, aftSail).name, "pirate-square-rig-0-0");
    expectMerryNear(merryChild(root, mainSail).position(), {2, float(0.48 * 18 + 5.8), 0});
    expectMerryNear(merryChild(root, aftSail).position(), {-8, float(0.48 * 12 + 5.8), 0});
    // The main sail shows the straw-hat skull whatever emblem was asked; the aft one stripes.
    EXPECT_EQ(
        clothPicture(merryChild(root, mainSail)),
        Factory::pirateCanvas(QStringLiteral("#f5ead5"), std::nullopt, Factory::PirateEmblem::strawHatSkull));
    EXPECT_EQ(clothPicture(merryChild(root, aftSail)),
              Factory::pirateCanvas(QStringLiteral("#f8ead2"), QStringLiteral("#b6463e"), std::nullopt));

    // Per side, −z first: five ribs on the shell, then the bow scroll plate.
    const Factory::HullSurface hull{25, 9, 4, -4, 7};
    for (const size_t side : {0u, 1u}) {
        const float s = side == 0 ? -1 : 1;
        const SceneNode& rib = merryChild(root, sideTrim + 6 * side);
        const double t = (-9 + 12.5) / 26;
        QVector3D lower;
        for (int k = 0; k < 5; ++k)
            lower += rib.geometry->positions.at(k) / 5;
        expectMerryNear(lower, {-9, float(hull.height(t, 0.45)),
                                s * float(hull.halfBeam(t) * 0.8689324840494033 + 0.08)});
        const SceneNode& plate = merryChild(root, sideTrim + 6 * side + 5);
        EXPECT_EQ(plate.position(), QVector3D(0, 0, 3.9f * s));
        EXPECT_NEAR(plate.geometry->boundingBox().max.x(), 14.6, 1e-4);
    }

    const SceneNode& head = merryChild(root, figurehead);
    EXPECT_EQ(head.name, PaperweightShipAnimation::marker() + "figurehead");
    EXPECT_EQ(head.position(), QVector3D(12.6f, 5, 0));
    ASSERT_EQ(head.children().size(), 11u);
    // Neck, head, snout, four eye discs, then horn and nostril per side: each where it was built.
    const QVector3D places[] = {{0, 0, 0},
                                {15.7f, 9, 0},
                                {17.4f, 8.35f, 0},
                                {16.2f, 9.45f, -1.63f},
                                {16.32f, 9.45f, -1.655f},
                                {16.2f, 9.45f, 1.63f},
                                {16.32f, 9.45f, 1.655f},
                                {0, 0, -1.8f},
                                {17.9f, 8.6f, -0.9f},
                                {0, 0, 1.8f},
                                {17.9f, 8.6f, 0.9f}};
    for (size_t i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        const SceneNode& part = merryChild(head, i);
        expectMerryNear(part.position() + head.position(), places[i]);
        EXPECT_TRUE(part.name.isEmpty());
    }
    EXPECT_EQ(merryChild(head, 1).scale(), QVector3D(1.18f, 0.92f, 0.88f));
    EXPECT_EQ(merryChild(head, 8).eulerAngles(), QVector3D(0, std::numbers::pi_v<float>, 0));
    // The horn spirals inward from 1.45 out to about 0.37 in 1.55 turns.
    const BoundingBox horn = merryChild(head, 7).geometry->boundingBox();
    EXPECT_NEAR(horn.max.x(), 14.5 + 1.45, 0.01);

    const float treeX[] = {-10, -7.8f, -9}, treeZ[] = {-2.3f, -2.5f, 2.2f};
    for (size_t k = 0; k < 3; ++k) {
        expectMerryNear(merryChild(root, trees + 5 * k).position(), {treeX[k], 10.3f, treeZ[k]});
        EXPECT_EQ(merryChild(root, trees + 5 * k + 1).scale(), QVector3D(1.1f, 0.9f, 1));
        expectMerryNear(merryChild(root, trees + 5 * k + 2).position(),
                        {treeX[k] - 0.65f, 12, treeZ[k] + 0.3f});
    }
    EXPECT_NE(merryChild(root, trees + 2).geometry->firstMaterial(),
              merryChild(root, trees + 3).geometry->firstMaterial());
}

const FleetRow merryRows[] = {
    {PaperweightShipKind::goingMerry,
     {{Part::sail, 2}, {Part::flag, 2}, {Part::figurehead, 1}},
     merryAnchors},
};

class GoingMerryFleetTest : public ::testing::TestWithParam<FleetRow> {};

TEST_P(GoingMerryFleetTest, PassesTheFleetChecks) {
    checkFleetRow(GetParam(), PaperweightShipBuilders::onePiecePirateShip);
}

INSTANTIATE_TEST_SUITE_P(Pirates, GoingMerryFleetTest, ::testing::ValuesIn(merryRows), fleetRowName);

} // namespace
