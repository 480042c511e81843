#include "ships/toolkit/ShipModernToolkit.h"
#include "scene/GeometryBuilders.h"
#include "ships/ShipTreeChecks.h"

#include <gtest/gtest.h>

using namespace tallix;
namespace Factory = tallix::PaperweightShipFactory;
using Factory::ModernStation;

namespace {

const QList<ModernStation> fiveStations{
    {-10, 1, 2, -1}, {-5, 3, 2.5, -2}, {0, 3, 3, -3}, {5, 2, 2.5, -2}, {10, 0.2, 3.5, 0}};

TEST(ModernSectionsTest, DensifiesTenSamplesPerIntervalWithinEachPair) {
    const QList<ModernStation> dense = Factory::modernSmoothSections(fiveStations);
    ASSERT_EQ(dense.size(), 41);
    EXPECT_EQ(dense.last(), fiveStations.last());
    EXPECT_EQ(dense[10].x, -5);
    EXPECT_DOUBLE_EQ(dense[15].x, -2.5);
    for (qsizetype i = 0; i < 40; ++i) {
        const ModernStation& a = fiveStations[i / 10];
        const ModernStation& b = fiveStations[i / 10 + 1];
        SCOPED_TRACE(i);
        // Equal half-beams (stations 1 and 2) stay exactly equal between them.
        EXPECT_GE(dense[i].halfBeam, std::min(a.halfBeam, b.halfBeam));
        EXPECT_LE(dense[i].halfBeam, std::max(a.halfBeam, b.halfBeam));
        // Station 2 is the keel's lowest point: no sample dips below it.
        EXPECT_GE(dense[i].keel, -3);
        EXPECT_LE(dense[i].crown, 3.5);
    }
    for (int i = 10; i <= 20; ++i)
        EXPECT_EQ(dense[i].halfBeam, 3);
    EXPECT_EQ(Factory::modernSmoothSections({fiveStations.first()}),
              QList<ModernStation>{fiveStations.first()});
}

TEST(ModernHullTest, FiveStationsGiveFortyOneRingsAndTwoCaps) {
    for (const bool antifouling : {false, true}) {
        SCOPED_TRACE(antifouling);
        SceneNode parent;
        const auto paint = test::plainMaterial();
        const auto bottom = test::plainMaterial();
        Factory::modernHull(parent, fiveStations, paint, antifouling ? bottom : nullptr);
        ASSERT_EQ(parent.children().size(), 1u);
        const Geometry& g = *parent.children().front()->geometry;
        EXPECT_TRUE(g.isValid());
        EXPECT_TRUE(parent.children().front()->castsShadow);
        if (!antifouling) {
            EXPECT_EQ(g.positions.size(), 2011);
            EXPECT_EQ(g.triangleCount(), 40 * 48 * 2 + 96);
            EXPECT_EQ(g.elements.size(), 1);
            // The crown of the middle station sits on the centre plane at its crown height.
            EXPECT_FLOAT_EQ(g.positions[49 * 20].y(), 3);
            EXPECT_FLOAT_EQ(g.positions[49 * 20 + 24].y(), -3);
            EXPECT_GT(g.normals[49 * 20 + 12].z(), 0.9f);
        } else {
            ASSERT_EQ(g.elements.size(), 2);
            EXPECT_EQ(g.elements[0].material, paint);
            EXPECT_EQ(g.elements[1].material, bottom);
            for (const quint32 index : g.elements[0].indices)
                EXPECT_GE(g.positions[index].y(), -0.3f);
            for (const quint32 index : g.elements[1].indices)
                EXPECT_LE(g.positions[index].y(), -0.3f);
        }
    }
}

TEST(ModernPaintSplitTest, CutsStraddlingTrianglesAtTheLevel) {
    struct Case {
        const char* name;
        QList<QVector3D> corners;
        int above;
        int below;
    };
    for (const Case& c : {Case{"wholly above", {{0, 1, 0}, {1, 1, 0}, {0, 2, 0}}, 1, 0},
                          Case{"one corner above", {{0, -1, 0}, {2, -1, 0}, {0, 1, 0}}, 1, 2},
                          Case{"two corners above", {{0, 1, 0}, {2, 1, 0}, {0, -1, 0}}, 2, 1},
                          Case{"corner on the level, rest above", {{0, 0, 0}, {2, 1, 0}, {0, 1, 0}}, 1, 1}}) {
        SCOPED_TRACE(c.name);
        const auto g = Factory::modernPaintSplit(c.corners, QList<QVector2D>(3), {0, 1, 2}, 0);
        ASSERT_EQ(g->elements.size(), 2);
        EXPECT_EQ(g->elements[0].indices.size() / 3, c.above);
        EXPECT_EQ(g->elements[1].indices.size() / 3, c.below);
        EXPECT_TRUE(g->isValid());
        for (qsizetype i = 0; i < g->positions.size(); ++i) {
            EXPECT_NEAR(g->normals[i].length(), 1, 1e-5);
            if (std::abs(g->positions[i].y()) < 1e-3f)
                EXPECT_EQ(g->positions[i].y(), 0.0f);
        }
    }
    // (The touching corner also leaves a zero-area sliver below: both clips keep it.)
    // A cut corner blends the texture coordinates along the edge.
    const auto g =
        Factory::modernPaintSplit({{0, -1, 0}, {2, -1, 0}, {0, 1, 0}},
                                  {QVector2D(0, 0), QVector2D(1, 0), QVector2D(0, 1)}, {0, 1, 2}, 0.5);
    EXPECT_EQ(g->positions.size(), 3 + 4);
    EXPECT_EQ(g->positions[0], QVector3D(0.5f, 0.5f, 0));
    EXPECT_EQ(g->uvs[0], QVector2D(0.25f, 0.75f));
}

TEST(ModernFinTest, BuildsASlabWithWallsAndFaces) {
    SceneNode parent;
    SceneNode* node =
        Factory::modernFin(parent, Factory::modernDeckOutline(10, 4, 0.4), 3, 0.5, test::plainMaterial(), 2);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->position(), QVector3D(2, 3, 0));
    const Geometry& g = *node->geometry;
    EXPECT_EQ(g.positions.size(), 16);
    ASSERT_EQ(g.elements.size(), 3);
    EXPECT_EQ(g.elements[0].indices.size(), 8 * 6);
    EXPECT_EQ(g.elements[1].indices.size(), 6 * 3);
    EXPECT_EQ(g.elements[2].indices.size(), 6 * 3);
    EXPECT_FLOAT_EQ(g.boundingBox().max.y(), 0.25f);
    EXPECT_FLOAT_EQ(g.boundingBox().min.x(), -10);
    // The top face's middle vertices point up, the bottom's down (blended with the walls).
    EXPECT_GT(g.normals[8 + 2].y(), 0);
    EXPECT_LT(g.normals[2].y(), 0);

    SceneNode two;
    const Geometry& wall =
        *Factory::modernFin(two, {{0, 0}, {0.005, 3}}, 0, 1, test::plainMaterial(), 0)->geometry;
    EXPECT_EQ(wall.elements[0].indices.size(), 12);
    EXPECT_TRUE(wall.elements[1].indices.isEmpty());
    EXPECT_TRUE(wall.elements[2].indices.isEmpty());
    EXPECT_FLOAT_EQ(wall.uvs[1].x(), 0.5f);
    EXPECT_EQ(Factory::modernFin(two, {{0, 0}}, 0, 1, test::plainMaterial(), 0), nullptr);
}

TEST(ModernSubHullTest, ClosesToTipsAndIsWidestAmidships) {
    SceneNode parent;
    Factory::modernSubHull(parent, test::plainMaterial());
    const Geometry& g = *parent.children().front()->geometry;
    EXPECT_EQ(g.positions.size(), 129 * 33);
    EXPECT_EQ(g.triangleCount(), 128 * 32 * 2);
    EXPECT_NEAR(g.positions[0].y(), 0.005 - 0.45, 1e-6);
    EXPECT_NEAR(g.positions[128 * 33].y(), 0.005 - 0.45, 1e-6);
    EXPECT_NEAR(g.positions[64 * 33].y(), 3.35 - 0.45, 1e-5);
    EXPECT_NEAR(g.positions[64 * 33 + 16].y(), -3.35 - 0.45, 1e-5);
    EXPECT_FLOAT_EQ(g.boundingBox().min.x(), -17);
    EXPECT_FLOAT_EQ(g.boundingBox().max.x(), 16.2f);
}

TEST(ModernStepsTest, RowsAreComputedFromTheStepCount) {
    EXPECT_EQ(Factory::modernRow(0, 10, 2.5), (QList<double>{0, 2.5, 5, 7.5, 10}));
    EXPECT_EQ(Factory::modernRow(0, 10, 3), (QList<double>{0, 3, 6, 9}));
    // Summing 0.1 ten times misses 1; 10 × 0.1 lands on it.
    const QList<double> tenths = Factory::modernRow(0, 1, 0.1);
    ASSERT_EQ(tenths.size(), 11);
    EXPECT_EQ(tenths.last(), 1.0);
    EXPECT_TRUE(Factory::modernRow(0, 1, 0).isEmpty());
    EXPECT_TRUE(Factory::modernRow(2, 1, 0.5).isEmpty());
}

TEST(ModernStepsTest, BoxChamferIsCappedAndPrimitivesHaveTheirShape) {
    EXPECT_EQ(Factory::modernBox(27.7, 3.05, 8.4)->positions,
              GeometryBuilders::box(27.7, 3.05, 8.4, 0.16, 2)->positions);
    EXPECT_EQ(Factory::modernBox(0.65, 0.76, 0.08)->positions,
              GeometryBuilders::box(0.65, 0.76, 0.08, 0.0128, 2)->positions);
    const auto disc = Factory::modernDisc(2, 12);
    EXPECT_EQ(disc->positions.size(), 14);
    EXPECT_EQ(disc->triangleCount(), 12);
    EXPECT_TRUE(disc->isValid());
    const auto torus = Factory::modernTorus(3, 0.5, 24, 6);
    EXPECT_EQ(torus->positions.size(), 25 * 7);
    EXPECT_EQ(torus->triangleCount(), 288);
    EXPECT_TRUE(torus->isValid());
    EXPECT_FLOAT_EQ(torus->boundingBox().max.x(), 3.5f);
}

} // namespace
