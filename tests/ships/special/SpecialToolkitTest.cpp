#include "ships/special/SpecialToolkit.h"
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace tallix;
namespace Factory = tallix::PaperweightShipFactory;
using Part = PaperweightShipAnimation::Part;

namespace {

constexpr float specialKitPi = std::numbers::pi_v<float>;

std::shared_ptr<Material> plain() {
    return std::make_shared<Material>();
}

const SceneNode& specialKitChild(const SceneNode& node, qsizetype i) {
    return *node.children().at(size_t(i));
}

void expectSpecialKitNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << "y";
    EXPECT_NEAR(actual.z(), expected.z(), tolerance) << "z";
}

bool allFinite(const Geometry& g) {
    for (const QVector3D& v : g.positions + g.normals) {
        if (!std::isfinite(v.x()) || !std::isfinite(v.y()) || !std::isfinite(v.z()))
            return false;
    }
    for (const QVector2D& t : g.uvs) {
        if (!std::isfinite(t.x()) || !std::isfinite(t.y()))
            return false;
    }
    return true;
}

// The centre of a cable's first six-vertex ring: the cable's first point.
QVector3D cableStart(const SceneNode& cable) {
    QVector3D sum;
    for (int k = 0; k < 5; ++k)
        sum += cable.geometry->positions[k];
    return sum / 5;
}

TEST(SpecialHullTest, AddsTheCraftedHullThenStairAndCapstan) {
    SceneNode root;
    Factory::specialHull(root, QStringLiteral("#726047"), 11, 28, QStringLiteral("#A49269"));
    ASSERT_EQ(root.children().size(), 31u + 6u);
    EXPECT_EQ(specialKitChild(root, 0).name, "crafted-hull");
    // Four steps from the aftmost and highest, each 0.7 forward and 0.5 lower.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const SceneNode& step = specialKitChild(root, 31 + i);
        expectSpecialKitNear(step.position(), QVector3D(-7 + 0.7f * i, 7.1f - 0.5f * i, -1.65f));
        expectSpecialKitNear(step.geometry->boundingBox().max, QVector3D(0.375f, 0.175f, 1.35f));
        EXPECT_EQ(step.geometry->firstMaterial()->diffuseColor, Factory::color(u"#BC945E"));
        if (i > 0)
            EXPECT_NE(step.geometry->firstMaterial(),
                      specialKitChild(root, 30 + i).geometry->firstMaterial());
    }
    const SceneNode& drum = specialKitChild(root, 35);
    const SceneNode& cap = specialKitChild(root, 36);
    expectSpecialKitNear(drum.position(), QVector3D(7.56f, 6, 0));
    expectSpecialKitNear(cap.position(), QVector3D(7.56f, 6.8f, 0));
    EXPECT_EQ(cap.geometry->firstMaterial()->diffuseColor, Factory::color(u"#A49269"));
    EXPECT_EQ(cap.geometry->firstMaterial()->metalness, 0.15);
}

TEST(SpecialMovingPartTest, GathersLaterChildrenUnderAPivotWithoutMovingThem) {
    SceneNode root;
    root.addChild(std::make_unique<SceneNode>())->setPosition({1, 1, 1});
    const qsizetype from = qsizetype(root.children().size());
    SceneNode* head = root.addChild(std::make_unique<SceneNode>());
    head->setPosition({12.5f, 6, 0});
    head->setEulerAngles({0, 0.3f, 0});
    SceneNode* neck = root.addChild(std::make_unique<SceneNode>());
    neck->setPosition({10, 4, 2});
    const QVector3D headWorld = head->convertPosition({}, nullptr);

    SceneNode* pivot = Factory::specialMovingPart(root, from, {12.5f, 5, 0}, QStringLiteral("bow-head"));
    ASSERT_EQ(root.children().size(), 2u);
    EXPECT_EQ(root.children().back().get(), pivot);
    EXPECT_EQ(pivot->name, "bow-head");
    EXPECT_EQ(pivot->position(), QVector3D(12.5f, 5, 0));
    EXPECT_TRUE(pivot->eulerAngles().isNull());
    ASSERT_EQ(pivot->children().size(), 2u);
    EXPECT_EQ(pivot->children()[0].get(), head);
    EXPECT_EQ(pivot->children()[1].get(), neck);
    EXPECT_EQ(head->position(), QVector3D(0, 1, 0));
    EXPECT_EQ(head->eulerAngles(), QVector3D(0, 0.3f, 0));
    expectSpecialKitNear(head->convertPosition({}, nullptr), headWorld);
    expectSpecialKitNear(neck->position(), QVector3D(-2.5f, -1, 2));

    // A second part gathers only what came after the first pivot; an empty one still lands.
    const qsizetype next = qsizetype(root.children().size());
    SceneNode* empty = Factory::specialMovingPart(root, next, {1, 2, 3});
    ASSERT_EQ(root.children().size(), 3u);
    EXPECT_EQ(root.children().back().get(), empty);
    EXPECT_TRUE(empty->children().empty());
    EXPECT_TRUE(empty->name.isEmpty());
    EXPECT_EQ(pivot->children().size(), 2u);
}

TEST(SpecialScrewTest, HubAndThreeBladesTurnUnderOneTaggedPivot) {
    SceneNode root;
    root.addChild(std::make_unique<SceneNode>());
    Factory::specialScrew(root, -13.5, -0.6, 1.2, QStringLiteral("#777D83"));
    ASSERT_EQ(root.children().size(), 2u);
    const SceneNode& pivot = specialKitChild(root, 1);
    EXPECT_EQ(pivot.name, QStringLiteral("aft-propeller-axis-x") + PaperweightShipAnimation::marker() +
                              QStringLiteral("propeller"));
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(pivot), Part::propeller);
    expectSpecialKitNear(pivot.position(), QVector3D(-13.5f, -0.6f, 0));
    ASSERT_EQ(pivot.children().size(), 4u);
    const SceneNode& hub = specialKitChild(pivot, 0);
    EXPECT_EQ(hub.scale(), QVector3D(1.5f, 1, 1));
    EXPECT_TRUE(hub.position().isNull());
    const auto metal = hub.geometry->firstMaterial();
    EXPECT_EQ(metal->metalness, 0.45);
    const float turns[] = {0, 2 * specialKitPi / 3, 4 * specialKitPi / 3};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const SceneNode& holder = specialKitChild(pivot, k + 1);
        EXPECT_FALSE(holder.geometry);
        EXPECT_NEAR(holder.eulerAngles().x(), turns[k], 1e-6);
        ASSERT_EQ(holder.children().size(), 1u);
        const SceneNode& blade = specialKitChild(holder, 0);
        expectSpecialKitNear(blade.eulerAngles(), QVector3D(0, specialKitPi / 2, 0));
        EXPECT_NEAR(blade.position().z(), 0, 1e-6);
        EXPECT_EQ(blade.geometry->firstMaterial(), metal);
    }
}

// Whether some vertex of the blade lies at (x, y) in the outline's plane.
bool bladeReaches(const Geometry& blade, float x, float y) {
    for (const QVector3D& p : blade.positions) {
        if (std::abs(p.x() - x) < 1e-4f && std::abs(p.y() - y) < 1e-4f)
            return true;
    }
    return false;
}

TEST(SpecialScrewTest, TheBladeRootStaysPutWhateverTheSpan) {
    for (const double radius : {1.0, 2.0}) {
        SCOPED_TRACE(radius);
        SceneNode root;
        Factory::specialScrew(root, 0, 0, radius, QStringLiteral("#C2A461"));
        const Geometry& blade = *specialKitChild(specialKitChild(specialKitChild(root, 0), 1), 0).geometry;
        EXPECT_TRUE(bladeReaches(blade, 0, 0.2f));
        EXPECT_TRUE(bladeReaches(blade, float(0.42 * radius), float(radius)));
    }
}

TEST(SpecialRoundHullTest, TwoHalvesOfRingsWithSlopeNormals) {
    SceneNode root;
    const auto upper = plain();
    const auto lower = plain();
    Factory::specialRoundHull(root, {{-10, 1}, {0, 3}, {10, 1}}, 4, upper, lower, 0.8);
    ASSERT_EQ(root.children().size(), 2u);
    const float slope = float(0.2 / std::sqrt(1.04));
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half);
        const SceneNode& node = specialKitChild(root, half);
        const Geometry& g = *node.geometry;
        EXPECT_TRUE(g.isValid());
        EXPECT_EQ(g.positions.size(), 57);
        EXPECT_EQ(g.triangleCount(), 72);
        EXPECT_EQ(g.firstMaterial(), half == 0 ? upper : lower);
        EXPECT_EQ(node.scale(), QVector3D(1, 1, 0.8f));
        EXPECT_TRUE(node.castsShadow);
        for (int i = 0; i < 19; ++i) {
            EXPECT_NEAR(g.normals[i].x(), -slope, 1e-6);
            EXPECT_NEAR(g.normals[19 + i].x(), 0, 1e-6);
            EXPECT_NEAR(g.normals[38 + i].x(), slope, 1e-6);
        }
        // Each ring starts on +z (upper) or −z (lower) at the axis height.
        expectSpecialKitNear(g.positions[19], QVector3D(0, 4, half == 0 ? 3 : -3));
        expectSpecialKitNear(g.positions[19 + 9], QVector3D(0, half == 0 ? 7 : 1, 0));
        EXPECT_EQ(g.uvs[38 + 18], QVector2D(1, 1));
    }
    // Outward faces: the first triangle's winding agrees with its vertices' normals.
    const Geometry& top = *specialKitChild(root, 0).geometry;
    const auto& idx = top.elements.first().indices;
    const QVector3D face = QVector3D::crossProduct(top.positions[idx[1]] - top.positions[idx[0]],
                                                   top.positions[idx[2]] - top.positions[idx[0]]);
    EXPECT_GT(QVector3D::dotProduct(face, top.normals[idx[0]]), 0);
}

TEST(SpecialRoundHullTest, DegenerateProfilesStayFinite) {
    struct Case {
        const char* name;
        QList<Factory::SpecialSection> sections;
        int vertices;
    };
    const Case cases[] = {
        {"no sections", {}, 0},
        {"one section", {{2, 1.5}}, 19},
        {"two sections at one x", {{0, 1}, {0, 2}}, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode root;
        Factory::specialRoundHull(root, c.sections, 0, plain(), plain(), 1);
        ASSERT_EQ(root.children().size(), 2u);
        for (int half = 0; half < 2; ++half) {
            const Geometry& g = *specialKitChild(root, half).geometry;
            EXPECT_EQ(g.positions.size(), c.vertices);
            EXPECT_TRUE(g.isValid());
            EXPECT_TRUE(allFinite(g));
        }
    }
    // The same-x pair's slope runs over 0.01: 100 per unit, so the normals lean nearly along x.
    SceneNode steep;
    Factory::specialRoundHull(steep, {{0, 1}, {0, 2}}, 0, plain(), plain(), 1);
    EXPECT_NEAR(specialKitChild(steep, 0).geometry->normals[0].x(), -100 / std::sqrt(100.0 * 100 + 1), 1e-6);
}

TEST(SpecialPortholesTest, RimAndPanePerWindowFacingOutwardOnEachSide) {
    SceneNode root;
    Factory::specialPortholes(root, {-8, 2}, 1.2, 4.55, QStringLiteral("#253F55"));
    ASSERT_EQ(root.children().size(), 8u);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const SceneNode& node = specialKitChild(root, i);
        const bool pane = i % 2 == 1;
        const float side = i < 4 ? -1 : 1;
        EXPECT_EQ(node.geometry->positions.size(), 14);
        EXPECT_EQ(node.geometry->triangleCount(), 12);
        EXPECT_NEAR(node.geometry->boundingBox().max.x(), pane ? 0.5 : 0.8, 1e-6);
        expectSpecialKitNear(node.position(),
                             QVector3D((i / 2) % 2 == 0 ? -8 : 2, 1.2f, (pane ? 4.6f : 4.55f) * side));
        EXPECT_EQ(node.eulerAngles(), QVector3D(0, side < 0 ? specialKitPi : 0, 0));
        EXPECT_EQ(node.geometry->firstMaterial()->diffuseColor,
                  Factory::color(pane ? u"#253F55" : u"#E8C879"));
        if (i > 0)
            EXPECT_NE(node.geometry->firstMaterial(), specialKitChild(root, i - 1).geometry->firstMaterial());
    }
    SceneNode none;
    Factory::specialPortholes(none, {}, 1, 1, QStringLiteral("#000000"));
    EXPECT_TRUE(none.children().empty());
}

TEST(SpecialTubeTest, RingsAroundEachPointInTheCallersMaterial) {
    SceneNode root;
    const auto surface = plain();
    Factory::specialTube(root, {{0, 0, 0}, {10, 0, 0}}, {1, 2}, surface, 8);
    ASSERT_EQ(root.children().size(), 1u);
    const SceneNode& tube = specialKitChild(root, 0);
    const Geometry& g = *tube.geometry;
    EXPECT_TRUE(g.isValid());
    EXPECT_EQ(g.positions.size(), 18);
    EXPECT_EQ(g.triangleCount(), 16);
    expectSpecialKitNear(g.positions[0], QVector3D(0, 0, 1));
    expectSpecialKitNear(g.positions[2], QVector3D(0, 1, 0));
    expectSpecialKitNear(g.positions[9], QVector3D(10, 0, 2));
    expectSpecialKitNear(g.normals[11], QVector3D(0, 1, 0));
    EXPECT_EQ(g.uvs[9], QVector2D(0, 1));
    EXPECT_EQ(g.firstMaterial(), surface);
    EXPECT_TRUE(surface->doubleSided);
    EXPECT_TRUE(tube.position().isNull());

    // Straight up, the side vector comes from x, so the rings keep their size.
    SceneNode upright;
    Factory::specialTube(upright, {{0, 0, 0}, {0, 10, 0}}, {1, 1}, plain(), 8);
    const Geometry& u = *specialKitChild(upright, 0).geometry;
    expectSpecialKitNear(u.positions[0], QVector3D(0, 0, -1));
    expectSpecialKitNear(u.positions[2], QVector3D(1, 0, 0));
}

TEST(SpecialTubeTest, RepeatedPointsBorrowANeighboursDirection) {
    struct Case {
        const char* name;
        QList<QVector3D> points;
    };
    const Case cases[] = {
        {"first two equal", {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}}},
        {"last two equal", {{0, 0, 0}, {5, 0, 0}, {5, 0, 0}}},
        {"a long run of one point", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 3, 0}}},
        {"every point the same", {{1, 1, 1}, {1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode root;
        QList<double> radii(c.points.size(), 0.5);
        Factory::specialTube(root, c.points, radii, plain(), 8);
        ASSERT_EQ(root.children().size(), 1u);
        const Geometry& g = *specialKitChild(root, 0).geometry;
        EXPECT_TRUE(allFinite(g));
        // Every ring keeps its radius.
        for (qsizetype e = 0; e < c.points.size(); ++e)
            EXPECT_NEAR((g.positions[e * 9] - c.points[e]).length(), 0.5, 1e-5);
    }
    // The repeated first point takes the direction of the ring after it.
    SceneNode root;
    Factory::specialTube(root, {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}}, {1, 1, 1}, plain(), 8);
    expectSpecialKitNear(specialKitChild(root, 0).geometry->positions[0], QVector3D(0, 0, 1));
}

TEST(SpecialTubeTest, TooFewPointsOrMismatchedRadiiAddNothing) {
    SceneNode root;
    const auto surface = plain();
    Factory::specialTube(root, {{0, 0, 0}}, {1}, surface, 8);
    Factory::specialTube(root, {{0, 0, 0}, {1, 0, 0}}, {1}, surface, 8);
    Factory::specialTube(root, {}, {}, surface, 8);
    EXPECT_TRUE(root.children().empty());
    EXPECT_FALSE(surface->doubleSided);
}

TEST(SpecialTurretTest, WallBandsRoofSpireAndTwoWindows) {
    SceneNode root;
    const auto wall = plain();
    const auto roof = plain();
    Factory::specialTurret(root, 0, 5, 0, 10, 2, wall, roof);
    ASSERT_EQ(root.children().size(), 8u);
    const float ys[] = {10, 6, 12, 14.7f, 17.7f, 21, 11.5f, 11.5f};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const SceneNode& node = specialKitChild(root, i);
        EXPECT_NEAR(node.position().y(), ys[i], 1e-5);
        if (i < 4)
            EXPECT_EQ(node.geometry->firstMaterial(), wall);
        else if (i < 6)
            EXPECT_EQ(node.geometry->firstMaterial(), roof);
    }
    // The roof's foot rests on the wall's top.
    EXPECT_NEAR(specialKitChild(root, 4).position().y() +
                    specialKitChild(root, 4).geometry->boundingBox().min.y(),
                15, 1e-5);
    EXPECT_NEAR(specialKitChild(root, 6).position().z(), -2.04, 1e-6);
    EXPECT_NEAR(specialKitChild(root, 7).position().z(), 2.04, 1e-6);
    EXPECT_NE(specialKitChild(root, 6).geometry->firstMaterial(),
              specialKitChild(root, 7).geometry->firstMaterial());
}

TEST(SpecialRigTest, MastTopRigNodeFlagAndShroudsInOrder) {
    SceneNode root;
    Factory::specialRig(root, -3, 17, QStringLiteral("#F6E7C8"), 13);
    ASSERT_EQ(root.children().size(), 9u);
    expectSpecialKitNear(specialKitChild(root, 0).position(), QVector3D(-3, 13.5f, 0));
    expectSpecialKitNear(specialKitChild(root, 1).position(), QVector3D(-3, 18.26f, 0));
    expectSpecialKitNear(specialKitChild(root, 2).position(), QVector3D(-3, 18.86f, 0));
    EXPECT_EQ(specialKitChild(root, 0).geometry->firstMaterial()->diffuseColor, Factory::color(u"#68462E"));

    const SceneNode& rig = specialKitChild(root, 3);
    EXPECT_EQ(rig.name, "special-square-rig");
    EXPECT_EQ(rig.position(), QVector3D(-3, 0, 0));
    EXPECT_EQ(rig.eulerAngles(), QVector3D(0, 1.2207963267948965f, 0));
    ASSERT_EQ(rig.children().size(), 4u);
    const SceneNode& sail = specialKitChild(rig, 0);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(sail), Part::sail);
    expectSpecialKitNear(sail.position(), QVector3D(0, 14.52f, 0));
    const SceneNode& yard = specialKitChild(rig, 1);
    expectSpecialKitNear(yard.position(), QVector3D(0, 18.6f, 0));
    EXPECT_NEAR(yard.geometry->boundingBox().max.x() - yard.geometry->boundingBox().min.x(), 13.8, 1e-5);
    // The yard shares the mast's wood.
    EXPECT_EQ(yard.geometry->firstMaterial(), specialKitChild(root, 0).geometry->firstMaterial());
    for (int s = 0; s < 2; ++s)
        expectSpecialKitNear(cableStart(specialKitChild(rig, 2 + s)), QVector3D(-6.76f, 18.6f, 0), 1e-4f);

    const SceneNode& flag = specialKitChild(root, 4);
    EXPECT_EQ(PaperweightShipAnimation::taggedPart(flag), Part::flag);
    expectSpecialKitNear(flag.position(), QVector3D(-1.3f, 22, 0));
    EXPECT_EQ(flag.geometry->firstMaterial()->diffuseImage, Factory::pirateFlag());
    for (int i = 5; i < 9; ++i) {
        SCOPED_TRACE(i);
        expectSpecialKitNear(cableStart(specialKitChild(root, i)), QVector3D(-3, 19.79f, 0), 1e-4f);
        EXPECT_EQ(specialKitChild(root, i).geometry->firstMaterial()->diffuseColor,
                  Factory::color(u"#77634c"));
        if (i > 5)
            EXPECT_NE(specialKitChild(root, i).geometry->firstMaterial(),
                      specialKitChild(root, i - 1).geometry->firstMaterial());
    }
    // Shrouds: side −1 aft then forward, then side +1.
    const float ends[][2] = {{-8.5f, -4.2f}, {2.5f, -4.2f}, {-8.5f, 4.2f}, {2.5f, 4.2f}};
    for (int i = 0; i < 4; ++i) {
        const QList<QVector3D>& p = specialKitChild(root, 5 + i).geometry->positions;
        QVector3D end;
        for (qsizetype k = p.size() - 6; k < p.size() - 1; ++k)
            end += p[k];
        expectSpecialKitNear(end / 5, QVector3D(ends[i][0], 5.5f, ends[i][1]), 1e-4f);
    }
}

TEST(SpecialRailingTest, RailThenInclusivePostsOnEachSide) {
    struct Case {
        const char* name;
        double deckY, halfBreadth, length;
        int posts;
        float firstPost, lastPost;
    };
    const Case cases[] = {
        {"lower tower deck", 8.8, 3.2, 8.8, 6, -6.4f, 1.1f},
        {"upper tower deck", 12.5, 2.65, 6.7, 5, -5.35f, 0.65f},
        // −4.5 + 6·1.5 lands on 4.5 exactly: both ends stand.
        {"a gallery", 8.5, 5.25, 9, 7, -6.5f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneNode root;
        const auto deck = plain();
        Factory::specialRailing(root, -2, c.deckY, c.halfBreadth, c.length, deck);
        ASSERT_EQ(root.children().size(), size_t(2 * (1 + c.posts)));
        for (int side = 0; side < 2; ++side) {
            const float z = float(c.halfBreadth) * (side == 0 ? -1 : 1);
            const SceneNode& rail = specialKitChild(root, side * (1 + c.posts));
            expectSpecialKitNear(rail.position(), QVector3D(-2, float(c.deckY + 1.55), z));
            const BoundingBox box = rail.geometry->boundingBox();
            EXPECT_NEAR(box.max.x() - box.min.x(), c.length, 1e-5);
            EXPECT_NEAR(box.max.y() - box.min.y(), 0.2, 1e-6);
            for (int k = 1; k <= c.posts; ++k) {
                const SceneNode& post = specialKitChild(root, side * (1 + c.posts) + k);
                EXPECT_EQ(post.position().y(), float(c.deckY + 0.8));
                EXPECT_EQ(post.position().z(), z);
                EXPECT_NEAR(post.geometry->boundingBox().max.y(), 0.7, 1e-6);
                EXPECT_EQ(post.geometry->firstMaterial(), deck);
            }
            EXPECT_NEAR(specialKitChild(root, side * (1 + c.posts) + 1).position().x(), c.firstPost, 1e-5);
            EXPECT_NEAR(specialKitChild(root, side * (1 + c.posts) + c.posts).position().x(), c.lastPost,
                        1e-5);
        }
    }
    // The deck heights add in double, as the printed ones do.
    SceneNode root;
    Factory::specialRailing(root, -2, 8.8, 3.2, 8.8, plain());
    EXPECT_EQ(specialKitChild(root, 0).position().y(), float(10.350000000000001));
    EXPECT_EQ(specialKitChild(root, 1).position().y(), float(9.600000000000001));
}

TEST(SpecialRailingTest, TakesAnExplicitPostList) {
    SceneNode root;
    Factory::specialRailing(root, -6, 7, 6.15, 12, {-6, 0, 6}, plain());
    ASSERT_EQ(root.children().size(), 8u);
    EXPECT_EQ(specialKitChild(root, 1).position().x(), -12);
    EXPECT_EQ(specialKitChild(root, 3).position().x(), 0);
    EXPECT_EQ(specialKitChild(root, 4).position(), QVector3D(-6, 8.55f, 6.15f));
}

} // namespace
