#include "scene/GeometryBuilders.h"
#include "ships/ShipTreeChecks.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace tallix;

namespace {

bool hasSize(const SceneNode& node, QVector3D size) {
    if (!node.geometry)
        return false;
    const BoundingBox box = node.geometry->boundingBox();
    return (box.max - box.min - size).length() < 1e-4f;
}

const SceneNode& wheelOf(const SceneNode& steamer) {
    return *steamer.children().back();
}

TEST(SteamerTest, OnlyTheWheelIsNamedAndItThePennantAndTheSmokeMove) {
    const auto steamer = PaperweightShipBuilders::detailedSteamer();
    using Part = PaperweightShipAnimation::Part;
    QList<Part> parts;
    QStringList names;
    steamer->walk([&](const SceneNode& node) {
        if (const auto part = PaperweightShipAnimation::taggedPart(node))
            parts.append(*part);
        if (!node.name.isEmpty())
            names.append(node.name);
    });
    EXPECT_EQ(parts, (QList{Part::smoke, Part::smoke, Part::sail, Part::wheel}));
    const QString marker = PaperweightShipAnimation::marker();
    EXPECT_EQ(names, (QStringList{marker + "smoke", marker + "smoke", marker + "sail",
                                  "paddle-wheel" + marker + "wheel"}));
    EXPECT_EQ(wheelOf(*steamer).position(), QVector3D(-15.2f, 2.2f, 0));
    EXPECT_TRUE(steamer->name.isEmpty());
    EXPECT_EQ(steamer->scale(), QVector3D(1, 1, 1));

    const Geometry& hull = *steamer->children().front()->geometry;
    ASSERT_EQ(hull.elements.size(), 1);
    EXPECT_EQ(hull.elements[0].material->diffuseColor, QColor(0xf0, 0xe8, 0xd7));
    EXPECT_NEAR(hull.boundingBox().max.x(), 15.7, 1e-4);
}

TEST(SteamerTest, EachSideCarriesItsWindowsPostsRingsAndStairsMinusZFirst) {
    const auto steamer = PaperweightShipBuilders::detailedSteamer();
    const qsizetype ringVertices = 21 * 7;
    for (const int side : {-1, 1}) {
        SCOPED_TRACE(side);
        QList<float> lower;
        QList<float> upper;
        int pilotWindows = 0;
        int posts = 0;
        int caps = 0;
        int lifeRings = 0;
        int steps = 0;
        for (const auto& child : steamer->children()) {
            if (!child->geometry || child->position().z() * side <= 0)
                continue;
            if (hasSize(*child, {0.68f, 1.15f, 0.08f}))
                lower.append(child->position().x());
            if (hasSize(*child, {0.62f, 0.91f, 0.08f}))
                upper.append(child->position().x());
            pilotWindows += hasSize(*child, {0.8f, 0.95f, 0.08f});
            const bool onPostLine = std::abs(child->position().z() - 4.55f * side) < 1e-5f;
            caps += onPostLine && child->scale() == QVector3D(1, 0.5f, 1);
            posts += onPostLine && child->scale() == QVector3D(1, 1, 1);
            lifeRings += child->geometry->positions.size() == ringVertices &&
                         std::abs(child->position().z() - 3.51f * side) < 1e-5f;
            steps += hasSize(*child, {0.5f, 0.1f, 1.2f});
        }
        ASSERT_EQ(lower.size(), 11);
        EXPECT_FLOAT_EQ(lower.first(), -7.2f);
        EXPECT_NEAR(lower.last(), 9.3, 1e-5);
        ASSERT_EQ(upper.size(), 9);
        EXPECT_FLOAT_EQ(upper.first(), -4.5f);
        EXPECT_NEAR(upper.last(), 8.7, 1e-5);
        EXPECT_EQ(pilotWindows, 3);
        EXPECT_EQ(posts, 9);
        EXPECT_EQ(caps, 9);
        EXPECT_EQ(lifeRings, 2);
        EXPECT_EQ(steps, 7);
    }
    // Mirrored parts come −z first.
    for (const QVector3D size : {QVector3D(0.68f, 1.15f, 0.08f), QVector3D(0.5f, 0.1f, 1.2f)}) {
        for (const auto& child : steamer->children()) {
            if (hasSize(*child, size)) {
                EXPECT_LT(child->position().z(), 0);
                break;
            }
        }
    }
}

TEST(SteamerTest, TheWheelCarriesTwelvePaddlesClockwiseFromTheTop) {
    constexpr float pi = std::numbers::pi_v<float>;
    const auto steamer = PaperweightShipBuilders::detailedSteamer();
    const SceneNode& wheel = wheelOf(*steamer);
    ASSERT_EQ(wheel.children().size(), 6u + 12 * 3 + 1);
    QList<const SceneNode*> boards;
    for (const auto& child : wheel.children()) {
        if (hasSize(*child, {0.35f, 1.0f, 8.5f}))
            boards.append(child.get());
        EXPECT_TRUE(child->children().empty());
    }
    ASSERT_EQ(boards.size(), 12);
    EXPECT_EQ(boards[0]->position(), QVector3D(0, 3.55f, 0));
    EXPECT_EQ(boards[0]->eulerAngles(), QVector3D());
    EXPECT_NEAR(boards[3]->position().x(), 3.55, 1e-5);
    EXPECT_NEAR(boards[3]->position().y(), 0, 1e-5);
    EXPECT_NEAR(boards[3]->eulerAngles().z(), -pi / 2, 1e-6);
    // The hubs and the axle share one brass material.
    const SceneNode& axle = *wheel.children().back();
    EXPECT_NEAR(axle.eulerAngles().x(), pi / 2, 1e-6);
    EXPECT_EQ(axle.geometry->elements[0].material, wheel.children()[2]->geometry->elements[0].material);
    EXPECT_EQ(axle.geometry->elements[0].material->diffuseColor, QColor(0xb4, 0x8c, 0x49));
}

TEST(SteamerTest, RodsAndOnlyRodsCastNoShadow) {
    const auto steamer = PaperweightShipBuilders::detailedSteamer();
    const qsizetype rodVertices = GeometryBuilders::cylinder(1, 1, 8)->positions.size();
    int rods = 0;
    steamer->walk([&](const SceneNode& node) {
        if (!node.geometry)
            return;
        const bool rod = node.geometry->positions.size() == rodVertices;
        rods += rod;
        EXPECT_EQ(node.castsShadow, !rod);
    });
    // Per side: 3 railings of 2 rails plus posts, and a handrail; two stays, the staff and 24 spokes.
    EXPECT_GT(rods, 2 + 1 + 24 + 2);
}

TEST(SteamerTest, TwoBuildsAreTheSame) {
    const auto a = PaperweightShipBuilders::detailedSteamer();
    const auto b = PaperweightShipBuilders::detailedSteamer();
    test::expectSameTree(*a, *b);
}

} // namespace
