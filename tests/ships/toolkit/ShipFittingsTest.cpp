#include "ships/ShipTreeChecks.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipToolkit.h"

#include <gtest/gtest.h>

using namespace tallix;
namespace Factory = tallix::PaperweightShipFactory;

namespace {

TEST(RailingTest, SpacesPostsEvenlyAndAddsTwoRails) {
    struct Case {
        double from, to, spacing;
        int posts;
    };
    for (const Case c :
         {Case{0, 0, 2, 0}, Case{3, 1, 2, 0}, Case{0, 5, 2, 4}, Case{0, 3, 0.5, 4}, Case{0, 0.5, 3, 2}}) {
        SCOPED_TRACE(c.to);
        SceneNode parent;
        Factory::railing(parent, c.from, c.to, 1, 2, c.spacing, test::plainMaterial());
        ASSERT_EQ(int(parent.children().size()), c.posts == 0 ? 0 : c.posts + 2);
        for (int i = 0; i < c.posts; ++i) {
            const SceneNode& post = *parent.children().at(size_t(i));
            EXPECT_NEAR(post.position().x(), c.from + (c.to - c.from) * i / (c.posts - 1), 1e-5);
            EXPECT_NEAR(post.position().y(), 1.4, 1e-5);
            EXPECT_FLOAT_EQ(post.position().z(), 2);
        }
        if (c.posts > 0) {
            EXPECT_NEAR(parent.children().at(size_t(c.posts))->position().y(), 1.4, 1e-5);
            EXPECT_NEAR(parent.children().back()->position().y(), 1.8, 1e-5);
        }
    }
}

TEST(PortholesTest, FaceTheirSideWithGlassAndGlintInFront) {
    SceneNode none;
    Factory::portholes(none, {}, 1, 2, 0.5, test::plainMaterial());
    EXPECT_TRUE(none.children().empty());
    for (const float z : {-3.0f, 3.0f}) {
        SCOPED_TRACE(z);
        SceneNode parent;
        const auto glass = test::plainMaterial();
        Factory::portholes(parent, {1, 4}, 2, z, 0.5, glass);
        ASSERT_EQ(parent.children().size(), 6u);
        const float side = z < 0 ? -1 : 1;
        for (int i = 0; i < 6; i += 3) {
            const SceneNode& rim = *parent.children().at(size_t(i));
            const SceneNode& pane = *parent.children().at(size_t(i + 1));
            const SceneNode& glint = *parent.children().at(size_t(i + 2));
            EXPECT_NEAR(rim.transform().mapVector(rim.geometry->normals.first()).z(), side, 1e-5);
            EXPECT_NEAR(pane.transform().mapVector(pane.geometry->normals.first()).z(), side, 1e-5);
            EXPECT_NEAR(rim.geometry->boundingBox().max.x(), 0.6, 1e-5);
            EXPECT_NEAR(pane.position().z(), z + 0.025 * side, 1e-5);
            EXPECT_EQ(pane.geometry->firstMaterial(), glass);
            EXPECT_NEAR(glint.position().z(), z + 0.04 * side, 1e-5);
            EXPECT_FALSE(glint.castsShadow);
        }
    }
}

TEST(ClassicSmokeTest, IsATranslucentTaggedPuff) {
    SceneNode parent;
    Factory::classicSmoke(parent, 1, 2, 3);
    ASSERT_EQ(parent.children().size(), 1u);
    const SceneNode& puff = *parent.children().front();
    EXPECT_EQ(puff.position(), QVector3D(1, 2, 3));
    EXPECT_DOUBLE_EQ(puff.opacity, 0.35);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(puff), PaperweightShipAnimation::Part::smoke);
    EXPECT_NEAR(puff.geometry->boundingBox().max.y(), 1.15, 1e-5);
}

TEST(SmoothMeshTest, WeighsFacesByAreaAndLeavesUnusedVerticesFacingZ) {
    // Two triangles sharing the edge 0–1: a large one in the x–y plane and a small one in x–z.
    const QList<QVector3D> vertices{{0, 0, 0}, {1, 0, 0}, {0, 4, 0}, {0, 0, -0.5f}, {7, 7, 7}};
    const auto geometry = Factory::smoothMesh(vertices, QList<QVector2D>(5), {0, 1, 2, 0, 3, 1});
    EXPECT_TRUE(geometry->isValid());
    EXPECT_EQ(geometry->normals[4], QVector3D(0, 0, 1));
    EXPECT_EQ(geometry->normals[2], QVector3D(0, 0, 1));
    EXPECT_EQ(geometry->normals[3], QVector3D(0, -1, 0));
    // Shared corners lean toward the larger face: (0, −0.5, 4) normalised.
    EXPECT_NEAR(geometry->normals[0].z(), 4 / std::sqrt(16.25), 1e-5);
    EXPECT_EQ(geometry->firstMaterial(), nullptr);
}

TEST(SmallBoatHullTest, LoftsShellDeckAndCaps) {
    SceneNode none;
    Factory::smallBoatHull(none, {{0, 1, -1, 1}}, test::plainMaterial(), test::plainMaterial());
    EXPECT_TRUE(none.children().empty());
    SceneNode parent;
    const auto hull = test::plainMaterial();
    const auto deck = test::plainMaterial();
    Factory::smallBoatHull(parent, {{-3, 1, -0.5, 0.6}, {0, 1.2, -1, 1.5}, {3, 1.5, 0, 0.1}}, hull, deck);
    ASSERT_EQ(parent.children().size(), 4u);
    const Geometry& shell = *parent.children().at(0)->geometry;
    EXPECT_EQ(shell.positions.size(), 57);
    EXPECT_EQ(shell.triangleCount(), 72);
    EXPECT_EQ(shell.firstMaterial(), hull);
    EXPECT_NEAR(shell.positions[19 + 9].y(), -1, 1e-5);
    // The middle keel point's normal points down, out of the hull.
    EXPECT_LT(shell.normals[19 + 9].y(), -0.9f);
    const Geometry& deckMesh = *parent.children().at(1)->geometry;
    EXPECT_EQ(deckMesh.firstMaterial(), deck);
    EXPECT_GT(deckMesh.normals[2].y(), 0.99f);
    EXPECT_LT(parent.children().at(2)->geometry->normals[1].x(), -0.99f);
    EXPECT_GT(parent.children().at(3)->geometry->normals[1].x(), 0.99f);
}

TEST(YachtSailTest, TagsTheClothAndKeepsRopesOnTheParent) {
    SceneNode parent;
    Factory::yachtSail(parent, 2, 10, 6, 8, test::plainMaterial(), 0.5);
    // Cloth, 24 edge-rope pieces, 6 reef ties.
    ASSERT_EQ(parent.children().size(), 31u);
    const SceneNode& cloth = *parent.children().front();
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(cloth), PaperweightShipAnimation::Part::sail);
    EXPECT_EQ(cloth.geometry->positions.size(), 169);
    EXPECT_EQ(cloth.geometry->positions.first(), QVector3D(2, 10, 0.5f));
    for (size_t i = 1; i < parent.children().size(); ++i)
        EXPECT_FALSE(PaperweightShipAnimation::taggedPart(*parent.children()[i]).has_value());
}

TEST(ShipImagesTest, FlagAndSailsArePaintedOnceAtTheirSizes) {
    EXPECT_EQ(&Factory::pirateFlag(), &Factory::pirateFlag());
    EXPECT_EQ(Factory::pirateFlag().size(), QSize(64, 40));
    EXPECT_EQ(Factory::pirateFlag().pixel(1, 1), qRgb(0x11, 0x11, 0x11));
    EXPECT_EQ(Factory::pirateFlag().pixel(32, 17), qRgb(0xee, 0xee, 0xee));
    EXPECT_EQ(Factory::skullSail().size(), QSize(256, 200));
    EXPECT_EQ(Factory::skullSail().pixel(5, 5), qRgb(0xf4, 0xec, 0xd8));
    EXPECT_EQ(Factory::skullSail().pixel(128, 60), qRgb(0x1a, 0x1a, 0x1a));
    EXPECT_EQ(Factory::skullSail().pixel(110, 88), qRgb(0xf4, 0xec, 0xd8));
}

TEST(ShipImagesTest, TornSailCutsSeededHolesAndAFootFullyTransparent) {
    const QImage& sail = Factory::tornSail();
    ASSERT_EQ(sail.size(), QSize(128, 128));
    EXPECT_EQ(sail.format(), QImage::Format_ARGB32_Premultiplied);
    // The first hole from the fixed seed.
    quint64 state = 853956;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1;
        return double(state >> 32) / 4294967295.0;
    };
    const double r1 = next();
    const double r2 = next();
    next();
    EXPECT_EQ(qAlpha(sail.pixel(std::clamp(int(128 * r1), 0, 127), int(0.55 * 128 + 0.5 * 128 * r2))), 0);
    EXPECT_EQ(qAlpha(sail.pixel(64, 127)), 0);
    // Above the holes the cloth is whole and opaque.
    for (int x = 0; x < 128; x += 9)
        EXPECT_EQ(sail.pixel(x, 10), qRgba(255, 255, 255, 255));
}

} // namespace
