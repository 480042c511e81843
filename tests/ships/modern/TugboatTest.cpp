#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace tallix;

namespace {

TEST(TugboatTest, OnlyTheRadarIsNamedAndItAndTheSmokeMove) {
    const auto tug = PaperweightShipBuilders::detailedTugboat();
    QList<PaperweightShipAnimation::Part> parts;
    QStringList names;
    tug->walk([&](const SceneNode& node) {
        if (const auto part = PaperweightShipAnimation::taggedPart(node))
            parts.append(*part);
        if (!node.name.isEmpty())
            names.append(node.name);
    });
    EXPECT_EQ(parts, (QList{PaperweightShipAnimation::Part::smoke, PaperweightShipAnimation::Part::radar}));
    // The puff's name is its smoke marker; the radar is the only other named node.
    EXPECT_EQ(names, (QStringList{PaperweightShipAnimation::marker() + "smoke",
                                  PaperweightShipAnimation::marker() + "radar"}));
    const SceneNode& radar = *tug->children().back();
    EXPECT_EQ(radar.position(), QVector3D(1.7f, 16.7f, 0));
    ASSERT_EQ(radar.children().size(), 1u);
    EXPECT_TRUE(radar.children().front()->castsShadow);
}

TEST(TugboatTest, EachSideHasItsTyresRopesRungsAndOutwardFacingParts) {
    const auto tug = PaperweightShipBuilders::detailedTugboat();
    const qsizetype rodVertices = GeometryBuilders::cylinder(1, 1, 8)->positions.size();
    for (const int side : {-1, 1}) {
        SCOPED_TRACE(side);
        int tyres = 0;
        QList<float> rungs;
        int lifeRings = 0;
        int louvres = 0;
        for (const auto& child : tug->children()) {
            if (!child->geometry || child->position().z() * side <= 0)
                continue;
            const BoundingBox box = child->geometry->boundingBox();
            const qsizetype vertices = child->geometry->positions.size();
            if (vertices == 25 * 9 && std::abs(box.max.x() - 1.15f) < 1e-5f) {
                ++tyres;
                EXPECT_NEAR(child->eulerAngles().y(), side < 0 ? std::numbers::pi : 0, 1e-6);
            }
            lifeRings += vertices == 25 * 9 && std::abs(box.max.x() - 0.82f) < 1e-5f;
            if (vertices == rodVertices && std::abs(child->position().z() - 3.38f * side) < 1e-5f)
                rungs.append(child->position().y());
            louvres += (box.max - box.min - QVector3D(0.18f, 0.9f, 0.1f)).length() < 1e-4f;
            EXPECT_EQ(child->castsShadow, vertices != rodVertices);
        }
        EXPECT_EQ(tyres, 5);
        EXPECT_EQ(lifeRings, 1);
        ASSERT_EQ(rungs.size(), 7);
        EXPECT_NEAR(rungs.last(), 8.0, 1e-5);
        EXPECT_EQ(louvres, side > 0 ? 3 : 0);
    }
}

} // namespace
