#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

TEST(SubmarineTest, OnlyThePropellerMovesAndItHoldsHubAndBlades) {
    const auto sub = PaperweightShipBuilders::detailedSubmarine();
    QList<const SceneNode*> tagged;
    sub->walk([&](const SceneNode& node) {
        if (PaperweightShipAnimation::taggedPart(node))
            tagged.append(&node);
    });
    ASSERT_EQ(tagged.size(), 1);
    const SceneNode& propeller = *tagged.first();
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(propeller), PaperweightShipAnimation::Part::propeller);
    EXPECT_EQ(propeller.position(), QVector3D(-18.6f, -0.45f, 0));
    EXPECT_EQ(propeller.parent(), sub.get());
    // The hub, then four holders each with one blade, a quarter turn apart about x.
    ASSERT_EQ(propeller.children().size(), 5u);
    EXPECT_EQ(propeller.children()[0]->scale(), QVector3D(1.25f, 1, 1));
    for (int k = 0; k < 4; ++k) {
        const SceneNode& holder = *propeller.children()[size_t(k + 1)];
        EXPECT_NEAR(holder.eulerAngles().x(), k * std::numbers::pi / 2, 1e-6);
        ASSERT_EQ(holder.children().size(), 1u);
        EXPECT_EQ(holder.children().front()->position(), QVector3D(0, 1.05f, 0));
    }
}

TEST(SubmarineTest, HasSixHullRingsEightRungsAndTwoDiscPortsPerPort) {
    const auto sub = PaperweightShipBuilders::detailedSubmarine();
    QList<float> rings;
    QList<float> rungs;
    int ports[2] = {0, 0};
    const qsizetype rodVertices = GeometryBuilders::cylinder(1, 1, 8)->positions.size();
    for (const auto& child : sub->children()) {
        if (!child->geometry)
            continue;
        const qsizetype vertices = child->geometry->positions.size();
        if (vertices == 37 * 7)
            rings.append(child->position().x());
        if (vertices == rodVertices && child->position().z() == 1.24f)
            rungs.append(child->position().y());
        if (vertices == 26)
            ++ports[child->position().z() > 0];
        EXPECT_EQ(child->castsShadow, vertices != rodVertices);
    }
    ASSERT_EQ(rings.size(), 6);
    const float expected[] = {-10, -6.4f, -2.8f, 0.8f, 4.4f, 8};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(rings[i], expected[i], 1e-5);
    ASSERT_EQ(rungs.size(), 8);
    EXPECT_NEAR(rungs.last(), 7.56, 1e-5);
    EXPECT_EQ(ports[0], 10);
    EXPECT_EQ(ports[1], 10);
}

} // namespace
