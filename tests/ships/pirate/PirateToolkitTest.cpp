#include "ships/pirate/PirateToolkit.h"
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace tallix;
namespace Factory = tallix::PaperweightShipFactory;
using Factory::HullSurface;
using Part = PaperweightShipAnimation::Part;

namespace {

constexpr float pirateKitPi = std::numbers::pi_v<float>;

const SceneNode& pirateKitChild(const SceneNode& parent, size_t i) {
    return *parent.children().at(i);
}

// The centre of a two-point cable's ring at `point` (0 or 1).
QVector3D cableEnd(const SceneNode& cable, int point) {
    QVector3D sum;
    for (int k = 0; k < 5; ++k)
        sum += cable.geometry->positions.at(6 * point + k);
    return sum / 5;
}

void expectPirateKitNear(const QVector3D& actual, const QVector3D& expected, float tolerance = 1e-4f) {
    EXPECT_LT((actual - expected).length(), tolerance)
        << "(" << actual.x() << ", " << actual.y() << ", " << actual.z() << ") against (" << expected.x()
        << ", " << expected.y() << ", " << expected.z() << ")";
}

int tagged(const SceneNode& root, Part part) {
    int count = 0;
    root.walk([&](const SceneNode& node) { count += PaperweightShipAnimation::taggedPart(node) == part; });
    return count;
}

TEST(PiratePartsTest, BoxesTakeTheStandardChamferUnlessTheyBringTheirOwn) {
    struct Case {
        double width, height, length;
        std::optional<double> own;
        double radius;
        int segments;
    };
    const Case cases[] = {
        {0.9, 0.35, 2.6, std::nullopt, 0.041999999999999996, 2},
        {3.1, 0.12, 0.15, std::nullopt, 0.0144, 2},
        {3, 4, 5, std::nullopt, 0.18, 2},
        {5.6, 3.6, 7, 0.25, 0.25, GeometryBuilders::defaultChamferSegments},
        {1.6, 1.25, 0.15, 0.04, 0.04, GeometryBuilders::defaultChamferSegments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const auto box = c.own
                             ? Factory::boxPart(c.width, c.height, c.length, Factory::BoxChamfer::own(*c.own))
                             : Factory::boxPart(c.width, c.height, c.length);
        EXPECT_EQ(box->positions,
                  GeometryBuilders::box(c.width, c.height, c.length, c.radius, c.segments)->positions);
    }
    EXPECT_EQ(Factory::BoxChamfer::standard().radius(0.35), 0.12 * 0.35);
}

TEST(PiratePartsTest, PlacedAndExtrudedPartsSitWhereTheRecipeSays) {
    SceneNode root;
    const auto material = Factory::paint(QStringLiteral("#95663d"), 0.55);
    EXPECT_EQ(material->diffuseColor, QColor(0x95, 0x66, 0x3d));
    EXPECT_FALSE(material->doubleSided);
    SceneNode* placed = Factory::placedPart(root, GeometryBuilders::sphere(1, 12), material, {1, 2, 3},
                                            {0, 0.5f, 0}, QVector3D(1.1f, 0.9f, 1));
    EXPECT_EQ(placed->position(), QVector3D(1, 2, 3));
    EXPECT_EQ(placed->eulerAngles(), QVector3D(0, 0.5f, 0));
    EXPECT_EQ(placed->scale(), QVector3D(1.1f, 0.9f, 1));
    EXPECT_TRUE(placed->castsShadow);
    EXPECT_EQ(placed->geometry->firstMaterial(), material);

    QPainterPath square;
    square.addRect(0, 0, 2, 1);
    SceneNode* extruded = Factory::extrudedPart(root, square, 0.4, 0.15, material);
    const BoundingBox box = extruded->geometry->boundingBox();
    EXPECT_FLOAT_EQ(extruded->position().z() + (box.min.z() + box.max.z()) / 2, 0);
    EXPECT_EQ(extruded->position().x(), 0);
    EXPECT_EQ(root.children().size(), 2u);
}

class PirateHullTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Factory::pirateHull(root, QStringLiteral("#ad713e"), QStringLiteral("#f6e8c6"), 25, 9, 7);
    }
    const HullSurface hull{25, 9, 4, -4, 7};
    SceneNode root;
};

TEST_F(PirateHullTest, LaysTheCraftedHullThenStairsHatchPostsAndPortholes) {
    ASSERT_EQ(root.children().size(), 68u);
    EXPECT_EQ(pirateKitChild(root, 0).name, "crafted-hull");
    // Four steps climbing to the stern height at the fourth.
    for (int k = 1; k <= 4; ++k)
        expectPirateKitNear(pirateKitChild(root, 30 + k).position(),
                            {float(-4.5 - 0.85 * k), float(4.5 + 2.5 * k / 4), 0});
    expectPirateKitNear(pirateKitChild(root, 35).position(), {3, 4.5f, -1.2f});
    const float slats[] = {-2.15f, -1.5f, -0.85f, -0.2f};
    for (int i = 0; i < 4; ++i)
        expectPirateKitNear(pirateKitChild(root, 36 + i).position(), {3, 4.75f, slats[i]});
    // Post and cap, aft post first; the caps share the slats' trim paint.
    expectPirateKitNear(pirateKitChild(root, 40).position(), {-6.25f, 4.9f, 2.16f});
    expectPirateKitNear(pirateKitChild(root, 41).position(), {-6.25f, 5.5f, 2.16f});
    expectPirateKitNear(pirateKitChild(root, 42).position(), {6.5f, 4.9f, 2.16f});
    EXPECT_EQ(pirateKitChild(root, 41).geometry->firstMaterial(),
              pirateKitChild(root, 36).geometry->firstMaterial());
    EXPECT_EQ(pirateKitChild(root, 43).geometry->firstMaterial(),
              pirateKitChild(root, 36).geometry->firstMaterial());
    EXPECT_NE(pirateKitChild(root, 40).geometry->firstMaterial(),
              pirateKitChild(root, 42).geometry->firstMaterial());
}

TEST_F(PirateHullTest, PortholesSitOnTheShellInMirrorPairs) {
    // The first porthole: side −z, x = −6, which is station 0.25.
    EXPECT_EQ(hull.station(-6), 0.25);
    const SceneNode& glass = pirateKitChild(root, 44);
    const float z = -float(hull.halfBeam(0.25) * 0.9472984980322225 + 0.13);
    expectPirateKitNear(glass.position(), {-6, float(hull.height(0.25, 0.62)), z});
    EXPECT_EQ(glass.eulerAngles(), QVector3D(0, pirateKitPi, 0));
    for (size_t k = 0; k < 4; ++k) {
        for (size_t part = 0; part < 3; ++part) {
            const SceneNode& aft = pirateKitChild(root, 44 + 3 * k + part);
            const SceneNode& mirror = pirateKitChild(root, 56 + 3 * k + part);
            const QVector3D p = aft.position();
            expectPirateKitNear(mirror.position(), {p.x(), p.y(), -p.z()});
            EXPECT_LT(p.z(), 0);
            EXPECT_EQ(mirror.eulerAngles(), QVector3D());
        }
    }
}

TEST(PiratePortholeTest, ACentreOnTheKeelPlaneCountsAsTheNearSide) {
    SceneNode root;
    Factory::piratePorthole(root, 1, 2, 0, 0.5);
    ASSERT_EQ(root.children().size(), 3u);
    EXPECT_EQ(pirateKitChild(root, 0).eulerAngles(), QVector3D());
    expectPirateKitNear(pirateKitChild(root, 1).position(), {1, 2, 0.035f});
    expectPirateKitNear(pirateKitChild(root, 2).position(), {1 - 0.115f, 2 + 0.135f, 0.05f});
    EXPECT_EQ(pirateKitChild(root, 0).geometry->positions.size(), 20);
    EXPECT_EQ(pirateKitChild(root, 1).geometry->positions.size(), 21 * 7);
    EXPECT_EQ(pirateKitChild(root, 2).geometry->positions.size(), 12);
}

TEST(PirateBeltTest, BandsLieOutsideTheShellAndFaceOutward) {
    struct Case {
        double lower, upper;
        bool outward;
    };
    for (const Case c : {Case{0.56, 0.86, true}, Case{0.86, 0.56, false}}) {
        SCOPED_TRACE(c.lower);
        SceneNode root;
        Factory::pirateBelt(root, 25, 9, 7, c.lower, c.upper, QStringLiteral("#303745"));
        ASSERT_EQ(root.children().size(), 2u);
        const HullSurface hull{25, 9, 4, -4, 7};
        for (const int side : {-1, 1}) {
            const Geometry& band = *pirateKitChild(root, side < 0 ? 0 : 1).geometry;
            ASSERT_EQ(band.positions.size(), 62);
            ASSERT_EQ(band.triangleCount(), 60);
            EXPECT_EQ(band.normals.first(), QVector3D(0, 0, float(side)));
            const auto& indices = band.elements.first().indices;
            for (qsizetype i = 0; i < indices.size(); i += 3) {
                const QVector3D a = band.positions[indices[i]], b = band.positions[indices[i + 1]],
                                d = band.positions[indices[i + 2]];
                const float facing = QVector3D::crossProduct(b - a, d - a).z() * float(side);
                EXPECT_EQ(facing > 0, c.outward) << i;
            }
            // Station 0 starts 0.15 forward of the stern end; the lower vertex comes first.
            const double t = hull.station(-12.35);
            expectPirateKitNear(
                band.positions[0],
                {-12.35f, float(hull.height(t, c.lower)),
                 float(side * (hull.halfBeam(t) * HullSurface::outwardFraction(c.lower) + 0.045))});
            EXPECT_FLOAT_EQ(band.positions[61].x(), 12.5f);
            EXPECT_FLOAT_EQ(band.uvs[1].y(), float(c.upper));
        }
    }
}

struct RigCase {
    QList<Factory::PirateMast> masts;
    int rows;
    std::optional<double> span;
    double lowestWidth;
};

class PirateRigTest : public ::testing::TestWithParam<RigCase> {};

TEST_P(PirateRigTest, RaisesEachMastWithItsSailsRiggingAndFlag) {
    const RigCase& c = GetParam();
    SceneNode root;
    Factory::pirateRig(root, c.masts, QStringLiteral("#f5ead5"), std::nullopt, false, c.rows,
                       Factory::PirateEmblem::threeSkulls, c.span);
    const auto m = c.masts.size();
    EXPECT_EQ(tagged(root, Part::flag), m);
    EXPECT_EQ(tagged(root, Part::sail), m * c.rows);
    ASSERT_EQ(root.children().size(), size_t(m * (15 + c.rows) + 1));
    size_t at = 0;
    const qsizetype middle = (m - 1) / 2;
    for (qsizetype i = 0; i < m; ++i) {
        SCOPED_TRACE(i);
        const double x = c.masts[i].x, h = c.masts[i].height;
        expectPirateKitNear(pirateKitChild(root, at++).position(), {float(x), float(0.5 * h + 4.5), 0});
        for (int r = 0; r < c.rows; ++r) {
            const SceneNode& sail = pirateKitChild(root, at++);
            EXPECT_EQ(sail.name, QStringLiteral("pirate-square-rig-%1-%2").arg(i).arg(r));
            EXPECT_EQ(sail.eulerAngles(), QVector3D(0, 1.2207963267948965f, 0));
            ASSERT_EQ(sail.children().size(), 4u);
            EXPECT_EQ(PaperweightShipAnimation::taggedPart(pirateKitChild(sail, 0)), Part::sail);
            EXPECT_EQ(pirateKitChild(sail, 1).name, "pirate-square-yard");
            const BoundingBox yard = pirateKitChild(sail, 1).geometry->boundingBox();
            if (r == 0)
                EXPECT_NEAR(yard.max.y() - yard.min.y(), c.lowestWidth + 0.8, 1e-4);
            // Only the middle mast's lowest sail shows the emblem.
            const QImage& picture =
                pirateKitChild(sail, 0).children().front()->geometry->firstMaterial()->diffuseImage;
            const bool emblem = i == middle && r == 0;
            EXPECT_EQ(picture,
                      Factory::pirateCanvas(QStringLiteral("#f5ead5"), std::nullopt,
                                            emblem ? std::optional(Factory::PirateEmblem::threeSkulls)
                                                   : std::nullopt));
        }
        expectPirateKitNear(pirateKitChild(root, at++).position(), {float(x), float(0.78 * h + 4.5), 0});
        EXPECT_EQ(pirateKitChild(root, at++).eulerAngles(), QVector3D(pirateKitPi / 2, 0, 0));
        // Shrouds from the mast down to ±4.2, then ratlines.
        expectPirateKitNear(cableEnd(pirateKitChild(root, at), 1), {float(x - 1.6), 4.5f, -4.2f});
        expectPirateKitNear(cableEnd(pirateKitChild(root, at + 5), 1), {float(x - 1.6), 4.5f, 4.2f});
        at += 10;
        const double foot = i == 0 ? -13 : c.masts[i - 1].x;
        expectPirateKitNear(cableEnd(pirateKitChild(root, at++), 1), {float(foot), 5, 0});
        if (i == m - 1)
            expectPirateKitNear(cableEnd(pirateKitChild(root, at++), 1), {13.5f, 6, 0});
        const SceneNode& flag = pirateKitChild(root, at++);
        EXPECT_EQ(PaperweightShipAnimation::taggedPart(flag), Part::flag);
        expectPirateKitNear(flag.position(), {float(x + 1.35), float(h + 4.5), 0.1f});
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, PirateRigTest,
                         ::testing::Values(RigCase{{{2, 18}}, 1, std::nullopt, 12.3},
                                           RigCase{{{6, 16}, {-4, 18}}, 2, std::nullopt, 11.0},
                                           RigCase{{{-8, 14}, {0, 20}, {9, 16}}, 3, std::nullopt, 8.6},
                                           RigCase{{{-8, 14}, {0, 20}, {9, 16}, {12, 10}}, 4, 9.0, 9.0},
                                           RigCase{{{0, 12}}, 0, std::nullopt, 0}));

TEST(PirateRigRowsTest, SailSizesFollowTheRowCount) {
    SceneNode root;
    Factory::pirateRig(root, {{0, 20}}, QStringLiteral("#f5ead5"), QStringLiteral("#b6463e"), true, 3,
                       std::nullopt, 10);
    const double heights[] = {0.19, 0.46, 0.73};
    for (int r = 0; r < 3; ++r) {
        const SceneNode& sail = pirateKitChild(root, size_t(1 + r));
        EXPECT_FLOAT_EQ(sail.position().y(), float(20 * heights[r] + 5.8));
        const BoundingBox yard = pirateKitChild(sail, 1).geometry->boundingBox();
        EXPECT_NEAR(yard.max.y() - yard.min.y(), 10 - 1.5 * r + 0.8, 1e-4);
        EXPECT_FLOAT_EQ(pirateKitChild(sail, 1).position().y(), float(0.22 * 20 / 2));
    }
    // The straw hat wins over a missing emblem.
    EXPECT_EQ(
        pirateKitChild(pirateKitChild(pirateKitChild(root, 1), 0), 0).geometry->firstMaterial()->diffuseImage,
        Factory::pirateCanvas(QStringLiteral("#f5ead5"), QStringLiteral("#b6463e"),
                              Factory::PirateEmblem::strawHatSkull));
    SceneNode empty;
    Factory::pirateRig(empty, {}, QStringLiteral("#f5ead5"), std::nullopt, true, 1, std::nullopt,
                       std::nullopt);
    EXPECT_TRUE(empty.children().empty());
}

TEST(PirateCabinTest, BuildsThirtyFiveNodesWithTheDoorForward) {
    SceneNode root;
    Factory::pirateCabin(root, 2, 7.6, QStringLiteral("#eadcb7"), QStringLiteral("#a94135"), 7);
    ASSERT_EQ(root.children().size(), 35u);
    EXPECT_EQ(pirateKitChild(root, 0).geometry->positions, GeometryBuilders::box(7, 3.6, 7, 0.25)->positions);
    // Roof arch centred across the deck, then its two bars just beyond its end faces.
    const SceneNode& roof = pirateKitChild(root, 3);
    const BoundingBox arch = roof.geometry->boundingBox();
    EXPECT_NEAR(roof.position().z() + (arch.min.z() + arch.max.z()) / 2, 0, 1e-6);
    EXPECT_NEAR(arch.max.z() - arch.min.z(), 8, 1e-5);
    EXPECT_FLOAT_EQ(roof.position().x(), 2);
    EXPECT_FLOAT_EQ(roof.position().y(), 9.45f);
    expectPirateKitNear(pirateKitChild(root, 4).position(), {2, 9.5f, -4.02f});
    expectPirateKitNear(pirateKitChild(root, 5).position(), {2, 9.5f, 4.02f});
    // Side windows: frame, glass, mullion for each of three, then two corner posts.
    expectPirateKitNear(pirateKitChild(root, 6).position(), {2 - 1.96f, 7.75f, -3.57f});
    expectPirateKitNear(pirateKitChild(root, 17).position(), {2 - 1.96f, 7.75f, 3.57f});
    expectPirateKitNear(pirateKitChild(root, 16).position(), {2 + 3.35f, 7.6f, -3.63f});
    expectPirateKitNear(pirateKitChild(root, 28).position(), {2 + 3.57f, 7.3f, 0});
    for (size_t frame : {29u, 31u, 33u})
        EXPECT_FLOAT_EQ(pirateKitChild(root, frame).position().x(), 2 - 3.58f);
    EXPECT_EQ(pirateKitChild(root, 1).geometry->firstMaterial(),
              pirateKitChild(root, 33).geometry->firstMaterial());
}

TEST(PirateEyesTest, PairsOfDiscsFacingOutward) {
    for (const bool large : {true, false}) {
        SceneNode root;
        Factory::pirateEyes(root, 16, 9, 1.6, large);
        ASSERT_EQ(root.children().size(), 4u);
        const float white = large ? 0.85f : 0.55f, pupil = large ? 0.4f : 0.25f;
        for (const size_t side : {0u, 1u}) {
            const float s = side == 0 ? -1 : 1;
            EXPECT_FLOAT_EQ(pirateKitChild(root, 2 * side).geometry->boundingBox().max.x(), white);
            EXPECT_FLOAT_EQ(pirateKitChild(root, 2 * side + 1).geometry->boundingBox().max.x(), pupil);
            expectPirateKitNear(pirateKitChild(root, 2 * side).position(), {16, 9, 1.6f * s});
            expectPirateKitNear(pirateKitChild(root, 2 * side + 1).position(), {16.12f, 9, 1.625f * s});
            EXPECT_EQ(pirateKitChild(root, 2 * side).eulerAngles(), QVector3D(0, s < 0 ? pirateKitPi : 0, 0));
        }
    }
}

TEST(PirateJointTest, GathersTheLatestChildrenUnderAPivotInPlace) {
    SceneNode root;
    const auto add = [&](QVector3D at) {
        SceneNode* node =
            Factory::placedPart(root, GeometryBuilders::sphere(0.5, 8),
                                Factory::paint(QStringLiteral("#ffffff"), 0.5), at, {0.1f, 0.2f, 0});
        node->name = QString::number(root.children().size());
        return node;
    };
    add({0, 0, 0});
    add({1, 0, 0});
    const size_t first = root.children().size();
    add({10, 5, 1});
    add({12, 6, -1});
    SceneNode* pivot = Factory::pirateJoint(root, first, {11, 4, 0});
    const size_t second = root.children().size();
    add({-3, 2, 0});
    SceneNode* next = Factory::pirateJoint(root, second, {-3, 0, 0});
    ASSERT_EQ(root.children().size(), 4u);
    EXPECT_EQ(root.children()[2].get(), pivot);
    EXPECT_EQ(root.children()[3].get(), next);
    EXPECT_TRUE(pivot->name.isEmpty());
    EXPECT_EQ(pivot->position(), QVector3D(11, 4, 0));
    ASSERT_EQ(pivot->children().size(), 2u);
    EXPECT_EQ(pirateKitChild(*pivot, 0).name, "3");
    EXPECT_EQ(pirateKitChild(*pivot, 1).name, "4");
    expectPirateKitNear(pirateKitChild(*pivot, 0).position() + pivot->position(), {10, 5, 1});
    expectPirateKitNear(pirateKitChild(*pivot, 1).position() + pivot->position(), {12, 6, -1});
    EXPECT_EQ(pirateKitChild(*pivot, 1).eulerAngles(), QVector3D(0.1f, 0.2f, 0));
    ASSERT_EQ(next->children().size(), 1u);
    expectPirateKitNear(pirateKitChild(*next, 0).position(), {0, 2, 0});
    // Nothing after the count: an empty pivot, still added.
    for (const size_t since : {size_t(4), size_t(9)}) {
        SceneNode* empty = Factory::pirateJoint(root, since, {1, 2, 3});
        EXPECT_TRUE(empty->children().empty());
        EXPECT_EQ(root.children().back().get(), empty);
        EXPECT_EQ(empty->position(), QVector3D(1, 2, 3));
    }
}

TEST(PirateCannonsTest, GunsSpreadOverTheMiddleInMirrorPairs) {
    struct Case {
        int count;
        QList<double> stations; // fractions of the length
    };
    const Case cases[] = {
        {0, {}}, {1, {-0.28}}, {2, {-0.28, 0.28}}, {4, {-0.28, -0.28 + 0.56 / 3, -0.28 + 1.12 / 3, 0.28}}};
    const HullSurface hull{30, 10, 4, -4, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SceneNode root;
        Factory::pirateCannons(root, c.count, 2.5, 30, 10, 8, QStringLiteral("#c9a45a"));
        const auto n = size_t(c.count);
        ASSERT_EQ(root.children().size(), 12 * n);
        for (size_t k = 0; k < n; ++k) {
            const double x = 30 * c.stations[qsizetype(k)];
            const double t = hull.station(x);
            const SceneNode& port = pirateKitChild(root, 6 * k);
            // At side fraction 0.8, 0.1 outside the shell.
            expectPirateKitNear(port.position(), {float(x), float(hull.height(t, 0.8)),
                                                  -float(hull.halfBeam(t) * 0.988602312231123 + 0.1)});
            for (size_t part = 0; part < 6; ++part) {
                const SceneNode& near = pirateKitChild(root, 6 * k + part);
                const SceneNode& far = pirateKitChild(root, 6 * (n + k) + part);
                const QVector3D p = near.position();
                expectPirateKitNear(far.position(), {p.x(), p.y(), -p.z()});
                const QVector3D a = near.eulerAngles();
                if (part == 4) {
                    EXPECT_EQ(a, QVector3D(0, pirateKitPi, 0));
                    EXPECT_EQ(far.eulerAngles(), QVector3D());
                } else {
                    EXPECT_EQ(far.eulerAngles(), -a);
                }
            }
            // The barrel's narrow end points outward, two beyond the port.
            const SceneNode& barrel = pirateKitChild(root, 6 * k + 3);
            EXPECT_LT(barrel.convertPosition({0, 1.25f, 0}, &root).z(), port.position().z() - 1.9f);
        }
        if (n > 0) {
            EXPECT_EQ(pirateKitChild(root, 3).geometry->firstMaterial(),
                      pirateKitChild(root, 6 * n + 5).geometry->firstMaterial());
            EXPECT_NE(pirateKitChild(root, 0).geometry->firstMaterial(),
                      pirateKitChild(root, 6).geometry->firstMaterial());
        }
    }
}

} // namespace
