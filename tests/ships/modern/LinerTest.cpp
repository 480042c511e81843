#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

// Direct children whose geometry is a box of this size (by its extents) on side `side`.
int countBoxes(const SceneNode& root, QVector3D size, int side) {
    int count = 0;
    for (const auto& child : root.children()) {
        if (!child->geometry)
            continue;
        const BoundingBox box = child->geometry->boundingBox();
        if ((box.max - box.min - size).length() < 1e-4f && child->position().z() * side > 0)
            ++count;
    }
    return count;
}

TEST(LinerTest, HasFourSmokePuffsAndNothingElseMoves) {
    const auto liner = PaperweightShipBuilders::detailedLiner();
    int smoke = 0;
    int tagged = 0;
    liner->walk([&](const SceneNode& node) {
        if (const auto part = PaperweightShipAnimation::taggedPart(node)) {
            ++tagged;
            smoke += *part == PaperweightShipAnimation::Part::smoke;
        }
    });
    EXPECT_EQ(smoke, 4);
    EXPECT_EQ(tagged, 4);
    for (const auto& child : liner->children()) {
        EXPECT_TRUE(child->name.isEmpty() || PaperweightShipAnimation::taggedPart(*child));
        EXPECT_TRUE(child->children().empty());
    }
}

TEST(LinerTest, EachSideCarriesItsRowsOfWindowsBoatsAndPillars) {
    const auto liner = PaperweightShipBuilders::detailedLiner();
    for (const int side : {-1, 1}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(countBoxes(*liner, {0.65f, 0.76f, 0.08f}, side), 22);
        EXPECT_EQ(countBoxes(*liner, {0.7f, 0.63f, 0.08f}, side), 15);
        EXPECT_EQ(countBoxes(*liner, {0.1f, 1.05f, 0.1f}, side), 11);
        EXPECT_EQ(countBoxes(*liner, {2.2f, 0.11f, 0.75f}, side), 5);
        int rims = 0;
        int boats = 0;
        for (const auto& child : liner->children()) {
            if (child->position().z() * side <= 0 || !child->geometry)
                continue;
            rims += child->geometry->positions.size() == 18 &&
                    std::abs(child->geometry->boundingBox().max.x() - 0.228f) < 1e-5f;
            boats += child->scale() == QVector3D(1.45f, 0.38f, 0.48f);
        }
        EXPECT_EQ(rims, 17);
        EXPECT_EQ(boats, 5);
    }
}

TEST(LinerTest, PaintsTheHullRedBelowTheWaterlineAndRakesOnlyFunnelParts) {
    const auto liner = PaperweightShipBuilders::detailedLiner();
    const Geometry& hull = *liner->children().front()->geometry;
    ASSERT_EQ(hull.elements.size(), 2);
    EXPECT_EQ(hull.elements[1].material->diffuseColor, QColor(0x86, 0x39, 0x2f));
    for (const quint32 index : hull.elements[1].indices)
        EXPECT_LE(hull.positions[index].y(), -0.3f);
    EXPECT_NEAR(hull.boundingBox().max.z(), 4.65, 1e-4);
    EXPECT_NEAR(hull.boundingBox().max.x(), 18, 1e-4);
    const qsizetype rodVertices = GeometryBuilders::cylinder(1, 1, 8)->positions.size();
    int raked = 0;
    for (const auto& child : liner->children()) {
        if (child->eulerAngles().z() == 0.11f)
            ++raked;
        // Rods (8-segment cylinders) and nothing else cast no shadow.
        EXPECT_EQ(child->castsShadow, child->geometry->positions.size() != rodVertices);
    }
    EXPECT_EQ(raked, 12);
}

TEST(LinerTest, TwoBuildsAreTheSame) {
    const auto a = PaperweightShipBuilders::detailedLiner();
    const auto b = PaperweightShipBuilders::detailedLiner();
    ASSERT_EQ(a->children().size(), b->children().size());
    for (size_t i = 0; i < a->children().size(); ++i) {
        EXPECT_EQ(a->children()[i]->transform(), b->children()[i]->transform());
        EXPECT_EQ(a->children()[i]->geometry->positions, b->children()[i]->geometry->positions);
    }
}

} // namespace
