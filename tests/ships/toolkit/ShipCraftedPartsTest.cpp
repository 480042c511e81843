#include "scene/GeometryBuilders.h"
#include "ships/ShipTreeChecks.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

using namespace tallix;
namespace Factory = tallix::PaperweightShipFactory;

namespace {

const Geometry& geometryOf(const SceneNode& node) {
    EXPECT_TRUE(node.geometry);
    return *node.geometry;
}

class CraftedHullTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Factory::craftedHull(target, 31, 2, 4, -4, 8, QStringLiteral("#8b5a2b"), QStringLiteral("#d8b35a"));
    }
    const SceneNode& child(int i) const { return *target.children().at(size_t(i)); }
    SceneNode target;
};

TEST_F(CraftedHullTest, AddsThirtyOneNodesInOrder) {
    ASSERT_EQ(target.children().size(), 31u);
    struct Expected {
        int vertices;
        int triangles;
    };
    // Shell, deck, stern cap, bow cap, three bands.
    const Expected meshes[] = {
        {29 * 19, 28 * 18 * 2}, {58, 56}, {20, 18}, {20, 18}, {116, 112}, {116, 112}, {116, 112}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const Geometry& g = geometryOf(child(i));
        EXPECT_TRUE(g.isValid());
        EXPECT_EQ(g.positions.size(), meshes[i].vertices);
        EXPECT_EQ(g.triangleCount(), meshes[i].triangles);
    }
    EXPECT_EQ(child(0).name, "crafted-hull");
    EXPECT_EQ(geometryOf(child(2)).normals.first(), QVector3D(-1, 0, 0));
    EXPECT_EQ(geometryOf(child(3)).normals.first(), QVector3D(1, 0, 0));
    // Per side, −z first: two rails (six-vertex rings through 21 points), then ten posts.
    for (int side = 0; side < 2; ++side) {
        const int first = 7 + 12 * side;
        for (int i = first; i < first + 12; ++i) {
            SCOPED_TRACE(i);
            const SceneNode& node = child(i);
            const bool rail = i < first + 2;
            EXPECT_EQ(geometryOf(node).positions.size(),
                      rail ? 126 : geometryOf(child(first + 2)).positions.size());
            const BoundingBox box = geometryOf(node).boundingBox();
            const double z = rail ? (box.min.z() + box.max.z()) / 2 : node.position().z();
            EXPECT_EQ(z > 0, side == 1);
        }
    }
    for (const auto& node : target.children()) {
        EXPECT_TRUE(node->castsShadow);
        EXPECT_EQ(node->eulerAngles(), QVector3D());
    }
    // The rails share one material; the bands each have their own, double-sided.
    EXPECT_EQ(geometryOf(child(7)).firstMaterial(), geometryOf(child(30)).firstMaterial());
    EXPECT_FALSE(geometryOf(child(7)).firstMaterial()->doubleSided);
    EXPECT_NE(geometryOf(child(4)).firstMaterial(), geometryOf(child(5)).firstMaterial());
    EXPECT_TRUE(geometryOf(child(4)).firstMaterial()->doubleSided);
}

TEST_F(CraftedHullTest, FollowsTheDeckKeelAndBeamLines) {
    // Deck vertices come in pairs (−z, +z) per station k of 28; the beam is 2, so z = f.
    const Geometry& deck = geometryOf(child(1));
    struct Station {
        int k;
        double deckLine;
        std::optional<double> beamFactor;
    };
    for (const Station s : {Station{0, 8, 0.68}, Station{7, 4.16, {}}, Station{14, 4, {}},
                            Station{21, 4.041666666666667, 0.779151}, Station{28, 5.5, 0.025}}) {
        SCOPED_TRACE(s.k);
        EXPECT_NEAR(deck.positions[2 * s.k].y(), s.deckLine + 0.04, 1e-5);
        if (s.beamFactor) {
            EXPECT_NEAR(deck.positions[2 * s.k + 1].z(), *s.beamFactor, 1e-5);
            EXPECT_NEAR(deck.positions[2 * s.k].z(), -*s.beamFactor, 1e-5);
        }
    }
    // The shell's keel point (ring point 9) lies on the keel line.
    const Geometry& shell = geometryOf(child(0));
    EXPECT_NEAR(shell.positions[9].y(), -2.4, 1e-5);
    EXPECT_NEAR(shell.positions[19 * 14 + 9].y(), -4, 1e-5);
    EXPECT_NEAR(shell.positions[19 * 28 + 9].y(), -2.4, 1e-5);
    EXPECT_FLOAT_EQ(shell.boundingBox().min.x(), -15.5f);
    EXPECT_FLOAT_EQ(shell.boundingBox().max.x(), 16.5f);
    // Normals point out of the hull: the keel's down, the +z deck edge's toward +z.
    EXPECT_LT(shell.normals[19 * 14 + 9].y(), -0.9f);
    EXPECT_GT(shell.normals[19 * 14].z(), 0.9f);
}

TEST_F(CraftedHullTest, TrimBandsSitJustOutsideTheShell) {
    const Geometry& deck = geometryOf(child(1));
    const double halfBeam = deck.positions[2 * 14 + 1].z();
    // Side +1 starts at vertex 58; station 14's lower and upper edges follow.
    const Geometry& lower = geometryOf(child(4));
    EXPECT_NEAR(lower.positions[58 + 28].z(), halfBeam * 0.741842 + 0.045, 1e-5);
    EXPECT_NEAR(lower.positions[28].z(), -(halfBeam * 0.741842 + 0.045), 1e-5);
    const Geometry& top = geometryOf(child(6));
    EXPECT_NEAR(top.positions[58 + 29].z(), halfBeam + 0.045, 1e-5);
    EXPECT_NEAR(top.positions[58 + 29].y(), 4, 1e-5);
}

TEST(CraftedHullSternTest, StaysAtDeckHeightWhenTheSternIsNotAbove) {
    SceneNode target;
    Factory::craftedHull(target, 20, 4, 3, -2, 1, QStringLiteral("#8b5a2b"), QStringLiteral("#d8b35a"));
    EXPECT_NEAR(target.children().at(1)->geometry->positions.first().y(), 3.04, 1e-5);
}

TEST(CableTest, NeedsTwoPointsAndMakesSixVertexRings) {
    SceneNode parent;
    Factory::cable(parent, {}, 0.2, test::plainMaterial());
    Factory::cable(parent, {QVector3D(1, 2, 3)}, 0.2, test::plainMaterial());
    EXPECT_TRUE(parent.children().empty());
    const auto material = test::plainMaterial();
    Factory::cable(parent, {QVector3D(0, 0, 0), QVector3D(2, 0, 0)}, 0.2, material);
    ASSERT_EQ(parent.children().size(), 1u);
    const Geometry& g = *parent.children().front()->geometry;
    EXPECT_TRUE(g.isValid());
    EXPECT_EQ(g.positions.size(), 12);
    EXPECT_EQ(g.triangleCount(), 10);
    EXPECT_EQ(g.firstMaterial(), material);
    // First and last vertex of a ring coincide; every vertex lies at the radius.
    EXPECT_LT((g.positions[0] - g.positions[5]).length(), 1e-5f);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(g.positions[i].length(), 0.2, 1e-6);
}

TEST(CableTest, CastsShadowOnlyAboveRadiusPointZeroNine) {
    for (const auto& [radius, shadow] :
         {std::pair{0.05, false}, {0.09, false}, {0.0900001, true}, {0.13, true}}) {
        SceneNode parent;
        Factory::cable(parent, {QVector3D(0, 0, 0), QVector3D(0, 1, 0)}, radius, test::plainMaterial());
        EXPECT_EQ(parent.children().front()->castsShadow, shadow) << radius;
    }
}

TEST(CableTest, AlongZUsesTheUpAxisAsReference) {
    SceneNode parent;
    Factory::cable(parent, {QVector3D(0, 0, 0), QVector3D(0, 0, 3)}, 0.5, test::plainMaterial());
    const Geometry& g = *parent.children().front()->geometry;
    // T = +z, reference +y: N1 = T × y = −x.
    EXPECT_LT((g.positions[0] - QVector3D(-0.5f, 0, 0)).length(), 1e-6f);
    for (const QVector3D& normal : g.normals)
        EXPECT_NEAR(normal.length(), 1, 1e-5);
}

struct RodCase {
    const char* name;
    QVector3D from;
    QVector3D to;
    bool added;
};

void PrintTo(const RodCase& c, std::ostream* os) {
    *os << c.name;
}

class RodTest : public ::testing::TestWithParam<RodCase> {};

TEST_P(RodTest, SpansThePointsByTheShortestRotation) {
    const RodCase& c = GetParam();
    SceneNode parent;
    Factory::rod(parent, c.from, c.to, 0.1, test::plainMaterial());
    ASSERT_EQ(parent.children().size(), c.added ? 1u : 0u);
    if (!c.added)
        return;
    const SceneNode& node = *parent.children().front();
    EXPECT_FALSE(node.castsShadow);
    EXPECT_LT((node.position() - (c.from + c.to) / 2).length(), 1e-6f);
    const BoundingBox box = node.geometry->boundingBox();
    const float length = (c.to - c.from).length();
    EXPECT_NEAR(box.max.y() - box.min.y(), length, 1e-5);
    // Its ends land on the two points.
    EXPECT_LT((node.transform().map(QVector3D(0, length / 2, 0)) - c.to).length(), 1e-4f);
    EXPECT_LT((node.transform().map(QVector3D(0, -length / 2, 0)) - c.from).length(), 1e-4f);
    EXPECT_EQ(node.geometry->positions, GeometryBuilders::cylinder(0.1, length, 8)->positions);
}

INSTANTIATE_TEST_SUITE_P(Segments, RodTest,
                         ::testing::Values(RodCase{"Equal", {1, 2, 3}, {1, 2, 3}, false},
                                           RodCase{"CloserThanTheLimit", {0, 0, 0}, {0.00005f, 0, 0}, false},
                                           RodCase{"Up", {0, 0, 0}, {0, 2, 0}, true},
                                           RodCase{"Down", {0, 1, 0}, {0, -1, 0}, true},
                                           RodCase{"AlongX", {-1, 0, 0}, {3, 0, 0}, true},
                                           RodCase{"AlongZ", {0, 0, 2}, {0, 0, -2}, true},
                                           RodCase{"Slanted", {1, 1, 1}, {2, 3, -1}, true}));

TEST(CraftedSailTest, BuildsATaggedClothWithSeamsAndBoltRopes) {
    SceneNode parent;
    const auto cloth = test::plainMaterial();
    SceneNode* sail = Factory::craftedSail(parent, 2, 5, 6, 8, cloth, 0.8);
    ASSERT_EQ(parent.children().size(), 1u);
    EXPECT_EQ(parent.children().front().get(), sail);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(*sail), PaperweightShipAnimation::Part::sail);
    EXPECT_EQ(sail->position(), QVector3D(2, 5, 0));
    // The cloth, five vertical seams, then foot and head ropes.
    ASSERT_EQ(sail->children().size(), 8u);
    const Geometry& mesh = *sail->children().front()->geometry;
    EXPECT_EQ(mesh.positions.size(), 117);
    EXPECT_EQ(mesh.triangleCount(), 192);
    EXPECT_EQ(mesh.firstMaterial(), cloth);
    EXPECT_FLOAT_EQ(mesh.boundingBox().max.y(), 4);
    // The belly faces +z in the middle.
    EXPECT_GT(mesh.normals[13 * 4 + 6].z(), 0.9f);
    EXPECT_GT(mesh.positions[13 * 4 + 6].z(), 0.7f);
    const QList<int> ropeVertices{54, 54, 54, 54, 54, 78, 78};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sail->children().at(size_t(i + 1))->geometry->positions.size(), ropeVertices[i]);
    const auto seam = sail->children().at(1)->geometry->firstMaterial();
    EXPECT_EQ(seam->diffuseColor, QColor(0xb7, 0xa0, 0x7b));
    EXPECT_DOUBLE_EQ(seam->roughness, 0.85);
    EXPECT_FALSE(seam->doubleSided);
}

TEST(CraftedSailTest, FlatSailKeepsOnlyTheRippleAndSeamsStandInFront) {
    SceneNode parent;
    SceneNode* sail = Factory::craftedSail(parent, 0, 0, 10, 6, test::plainMaterial(), 0);
    const Geometry& mesh = *sail->children().front()->geometry;
    const BoundingBox box = mesh.boundingBox();
    EXPECT_LE(std::max(-box.min.z(), box.max.z()), 0.07f + 1e-6f);
    // The middle seam's points sit 0.022 in front of the cloth column u = 0.5 (column 6).
    const Geometry& middle = *sail->children().at(3)->geometry;
    QVector3D centre;
    // The five distinct corners of the ring (the sixth repeats the first).
    for (int k = 0; k < 5; ++k)
        centre += middle.positions[6 * 4 + k];
    centre /= 5;
    EXPECT_NEAR(centre.z() - mesh.positions[13 * 4 + 6].z(), 0.022, 1e-3);
}

TEST(CraftedSailTest, SeeThroughSailGetsPaleGlowingSeams) {
    SceneNode parent;
    auto ghost = test::plainMaterial();
    ghost->writesToDepthBuffer = false;
    ghost->emissionColor = QColor(10, 200, 120);
    ghost->emissionIntensity = 0.6;
    SceneNode* sail = Factory::craftedSail(parent, 0, 0, 4, 4, ghost, 0.5);
    const auto seam = sail->children().at(1)->geometry->firstMaterial();
    EXPECT_FALSE(seam->writesToDepthBuffer);
    EXPECT_EQ(seam->diffuseColor, QColor(0x9c, 0xcd, 0xb3));
    ASSERT_TRUE(seam->transparentColor);
    EXPECT_NEAR(seam->transparentColor->alphaF(), 0.62, 1e-3);
    EXPECT_EQ(seam->emissionColor, ghost->emissionColor);
    EXPECT_DOUBLE_EQ(seam->emissionIntensity, 0.6);

    auto solid = test::plainMaterial();
    solid->transparentColor = QColor(255, 255, 255, 128);
    const auto solidSeam =
        Factory::craftedSail(parent, 0, 0, 4, 4, solid, 0.5)->children().at(1)->geometry->firstMaterial();
    EXPECT_TRUE(solidSeam->writesToDepthBuffer);
    EXPECT_EQ(solidSeam->transparentColor, solid->transparentColor);
    EXPECT_EQ(solidSeam->emissionColor, QColor(Qt::black));
}

} // namespace
