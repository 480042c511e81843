#include "scene/GeometryBuilders.h"

#include <QMap>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace tallix;

namespace {

using Key = std::tuple<qint64, qint64, qint64>;

Key keyOf(const QVector3D& p) {
    return {std::llround(p.x() * 1e4), std::llround(p.y() * 1e4), std::llround(p.z() * 1e4)};
}

// Every edge (by position) lies in exactly two triangles, once in each direction: the
// surface is closed and consistently wound.
::testing::AssertionResult isClosed(const Geometry& geometry) {
    QMap<std::pair<Key, Key>, int> edges;
    for (const GeometryElement& element : geometry.elements) {
        for (qsizetype t = 0; t < element.indices.size(); t += 3) {
            const Key k[3] = {keyOf(geometry.positions[element.indices[t]]),
                              keyOf(geometry.positions[element.indices[t + 1]]),
                              keyOf(geometry.positions[element.indices[t + 2]])};
            if (k[0] == k[1] || k[1] == k[2] || k[2] == k[0])
                return ::testing::AssertionFailure() << "degenerate triangle " << t / 3;
            for (int e = 0; e < 3; ++e)
                ++edges[{k[e], k[(e + 1) % 3]}];
        }
    }
    for (auto it = edges.cbegin(); it != edges.cend(); ++it) {
        const int reverse = edges.value({it.key().second, it.key().first});
        if (it.value() != 1 || reverse != 1)
            return ::testing::AssertionFailure()
                   << "an edge is used " << it.value() << " times one way and " << reverse << " the other";
    }
    return ::testing::AssertionSuccess();
}

// Triangles face the way their vertex normals point.
::testing::AssertionResult windsWithNormals(const Geometry& geometry) {
    for (const GeometryElement& element : geometry.elements) {
        for (qsizetype t = 0; t < element.indices.size(); t += 3) {
            const QVector3D a = geometry.positions[element.indices[t]];
            const QVector3D b = geometry.positions[element.indices[t + 1]];
            const QVector3D c = geometry.positions[element.indices[t + 2]];
            const QVector3D faceNormal = QVector3D::crossProduct(b - a, c - a);
            const QVector3D normals = geometry.normals[element.indices[t]] +
                                      geometry.normals[element.indices[t + 1]] +
                                      geometry.normals[element.indices[t + 2]];
            if (QVector3D::dotProduct(faceNormal, normals) <= 0)
                return ::testing::AssertionFailure() << "triangle " << t / 3 << " faces against its normals";
        }
    }
    return ::testing::AssertionSuccess();
}

struct CountCase {
    const char* name;
    std::function<std::shared_ptr<Geometry>()> build;
    int vertices;
    int triangles;
    int elements;
    bool closed;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class BuilderTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(BuilderTest, HasItsVerticesTrianglesAndSurface) {
    const CountCase& c = GetParam();
    const std::shared_ptr<Geometry> geometry = c.build();
    ASSERT_TRUE(geometry->isValid());
    EXPECT_EQ(geometry->positions.size(), c.vertices);
    EXPECT_EQ(geometry->triangleCount(), c.triangles);
    EXPECT_EQ(geometry->elements.size(), c.elements);
    for (const GeometryElement& element : geometry->elements)
        EXPECT_TRUE(element.material);
    EXPECT_TRUE(windsWithNormals(*geometry));
    if (c.closed)
        EXPECT_TRUE(isClosed(*geometry));
}

QPainterPath square(double side) {
    QPainterPath path;
    path.addRect(0, 0, side, side);
    return path;
}

// A notched outline, concave at (2, 1): area 4 × 2 − 1 × 1 / 2 = 7.5.
QPainterPath notched() {
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(4, 0);
    path.lineTo(4, 2);
    path.lineTo(2.5, 2);
    path.lineTo(2, 1);
    path.lineTo(1.5, 2);
    path.lineTo(0, 2);
    path.closeSubpath();
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BuilderTest,
    ::testing::Values(
        CountCase{"SharpBox", [] { return GeometryBuilders::box(1, 2, 3); }, 24, 12, 6, true},
        // 2 segments across each rounded edge, one on each face: 4 stops on each axis, 3 × 3
        // cells a face.
        CountCase{"ChamferedBox", [] { return GeometryBuilders::box(1, 2, 3, 0.1, 2); }, 96, 108, 6, true},
        // The default 5: each face takes 3, the middle one split where the faces meet.
        CountCase{"DefaultChamferedBox", [] { return GeometryBuilders::box(1, 2, 3, 0.1); }, 6 * 64, 588, 6,
                  true},
        CountCase{"BevelledBox", [] { return GeometryBuilders::box(1, 2, 3, 0.1, 1); }, 96, 108, 6, true},
        // The radius is half the smallest extent: the middle stop of that axis merges.
        CountCase{"FullyRoundedBox", [] { return GeometryBuilders::box(1, 2, 3, 5, 2); },
                  2 * 12 + 2 * 12 + 2 * 16, 2 * (2 * 6 + 2 * 6 + 2 * 9), 6, true},
        CountCase{"Cylinder", [] { return GeometryBuilders::cylinder(1, 2, 8); }, 18 + 2 * 10, 16 + 2 * 8, 3,
                  true},
        CountCase{"WiderTopCone", [] { return GeometryBuilders::cone(2, 1, 2, 8); }, 18 + 2 * 10, 32, 3,
                  true},
        CountCase{"TipUp", [] { return GeometryBuilders::cone(0, 1, 2, 8); }, 18 + 10, 8 + 8, 3, true},
        CountCase{"TipDown", [] { return GeometryBuilders::cone(1, 0, 2, 8); }, 18 + 10, 8 + 8, 3, true},
        // Outer and inner walls, then the top and bottom rings: two vertices a step each.
        CountCase{"Tube", [] { return GeometryBuilders::tube(1, 2, 3, 8); }, 4 * 18, 4 * 16, 4, true},
        CountCase{"Sphere", [] { return GeometryBuilders::sphere(1, 8); }, 5 * 9, 2 * 8 * 3, 1, false},
        CountCase{"Plane", [] { return GeometryBuilders::plane(2, 1); }, 4, 2, 1, false},
        CountCase{"Prism", [] { return GeometryBuilders::extrusion(square(1), 1); }, 4 + 4 + 16, 2 + 2 + 8, 3,
                  true},
        CountCase{"ChamferedPrism", [] { return GeometryBuilders::extrusion(square(1), 1, 0.2); },
                  4 + 4 + 3 * 16, 2 + 2 + 3 * 8, 5, true},
        // Seven of the fleets' shapes ask for more chamfer than half their depth.
        CountCase{"OverChamferedPrism", [] { return GeometryBuilders::extrusion(notched(), 0.2, 0.5); },
                  7 + 7 + 2 * 28, 5 + 5 + 2 * 14, 5, true},
        CountCase{"ConcavePrism", [] { return GeometryBuilders::extrusion(notched(), 1, 0.05); },
                  7 + 7 + 3 * 28, 5 + 5 + 3 * 14, 5, true},
        CountCase{"FlatOutline", [] { return GeometryBuilders::extrusion(notched(), 0); }, 7, 5, 1, false}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(GeometryBuildersTest, ChamferedBoxKeepsItsExtentsAndRoundsItsCorners) {
    const std::shared_ptr<Geometry> box = GeometryBuilders::box(1, 2, 3, 0.25, 4);
    const BoundingBox bounds = box->boundingBox();
    EXPECT_NEAR(bounds.min.x(), -0.5, 1e-6);
    EXPECT_NEAR(bounds.max.y(), 1, 1e-6);
    EXPECT_NEAR(bounds.max.z(), 1.5, 1e-6);
    // No vertex reaches the sharp corner: the closest lies on the rounding's sphere.
    float closest = 1e9f;
    for (const QVector3D& p : box->positions)
        closest = std::min(closest, (p - QVector3D(0.5f, 1, 1.5f)).length());
    EXPECT_NEAR(closest, 0.25f * (std::sqrt(3.0f) - 1), 1e-5);
}

// The cross-section of a rounded edge has exactly the segments asked for, however the two
// faces share them: even counts split on the rounding at 45°, odd ones at the middle of the
// segment across 45°, and one segment is a flat bevel.
TEST(GeometryBuildersTest, ARoundedEdgeHasItsSegmentsAcrossAQuarterTurn) {
    const float r = 0.5f;
    for (const int segments : {1, 2, 3, 5, 6}) {
        SCOPED_TRACE(segments);
        const std::shared_ptr<Geometry> box = GeometryBuilders::box(2, 2, 2, r, segments);
        // Where the straight part of the +x/+y edge starts; its axis runs at (0.5, 0.5).
        QMap<qint64, QVector3D> profile;
        for (qsizetype i = 0; i < box->positions.size(); ++i) {
            const QVector3D p = box->positions[i];
            if (std::abs(p.z() - 0.5f) > 1e-6f || p.x() < 0.5f - 1e-6f || p.y() < 0.5f - 1e-6f)
                continue;
            const QVector2D out(p.x() - 0.5f, p.y() - 0.5f);
            EXPECT_NEAR(box->normals[i].x(), out.normalized().x(), 1e-5);
            EXPECT_NEAR(box->normals[i].z(), 0, 1e-6);
            profile.insert(std::llround(std::atan2(out.y(), out.x()) * 1e5), p);
        }
        QList<QVector2D> expected;
        for (int k = 0; k <= segments; ++k) {
            const double a = M_PI / 2 * k / segments;
            expected.append(QVector2D(float(0.5 + r * std::cos(a)), float(0.5 + r * std::sin(a))));
            if (segments % 2 == 1 && 2 * k + 1 == segments)
                expected.append(QVector2D(float(0.5 + r * std::cos(M_PI / 4 / segments) * M_SQRT1_2),
                                          float(0.5 + r * std::cos(M_PI / 4 / segments) * M_SQRT1_2)));
        }
        ASSERT_EQ(profile.size(), expected.size());
        qsizetype k = 0;
        for (const QVector3D& p : std::as_const(profile)) {
            EXPECT_NEAR(p.x(), expected[k].x(), 1e-5) << "point " << k;
            EXPECT_NEAR(p.y(), expected[k].y(), 1e-5) << "point " << k;
            ++k;
        }
    }
}

TEST(GeometryBuildersTest, TubeLiesBetweenItsRadiiWithTheInnerWallFacingTheAxis) {
    const std::shared_ptr<Geometry> tube = GeometryBuilders::tube(12.3, 13.4, 4, 32);
    const BoundingBox bounds = tube->boundingBox();
    EXPECT_NEAR(bounds.max.x(), 13.4, 1e-5);
    EXPECT_NEAR(bounds.min.y(), -2, 1e-6);
    EXPECT_NEAR(bounds.max.y(), 2, 1e-6);
    for (qsizetype i = 0; i < tube->positions.size(); ++i) {
        const QVector3D p = tube->positions[i];
        const float radius = QVector2D(p.x(), p.z()).length();
        EXPECT_TRUE(std::abs(radius - 12.3f) < 1e-4f || std::abs(radius - 13.4f) < 1e-4f) << radius;
    }
    // Inner wall: every normal points at the axis.
    for (const quint32 index : tube->elements[1].indices) {
        const QVector3D p = tube->positions[index];
        EXPECT_LT(QVector3D::dotProduct(tube->normals[index], QVector3D(p.x(), 0, p.z())), 0);
    }
}

double capArea(const Geometry& geometry, int element) {
    double area = 0;
    const QList<quint32>& indices = geometry.elements[element].indices;
    for (qsizetype t = 0; t < indices.size(); t += 3) {
        const QVector3D a = geometry.positions[indices[t]];
        const QVector3D b = geometry.positions[indices[t + 1]];
        const QVector3D c = geometry.positions[indices[t + 2]];
        area += QVector3D::crossProduct(b - a, c - a).length() / 2;
    }
    return area;
}

TEST(GeometryBuildersTest, ConcaveOutlineCapsCoverExactlyTheOutline) {
    const std::shared_ptr<Geometry> prism = GeometryBuilders::extrusion(notched(), 1);
    EXPECT_NEAR(capArea(*prism, 0), 7.5, 1e-5);
    EXPECT_NEAR(capArea(*prism, 1), 7.5, 1e-5);
    // Wound the other way round, the outline gives the same caps.
    QPainterPath reversed = notched().toReversed();
    EXPECT_NEAR(capArea(*GeometryBuilders::extrusion(reversed, 1), 0), 7.5, 1e-5);
    const BoundingBox bounds = prism->boundingBox();
    EXPECT_FLOAT_EQ(bounds.min.z(), -0.5f);
    EXPECT_FLOAT_EQ(bounds.max.z(), 0.5f);
}

TEST(GeometryBuildersTest, CurvesFlattenWithinTheTolerance) {
    QPainterPath path;
    path.addEllipse(QPointF(0, 0), 10, 10);
    const std::shared_ptr<Geometry> disc = GeometryBuilders::extrusion(path, 0);
    ASSERT_TRUE(disc->doubleSided);
    // Points on the curves (Qt's four cubics stay within 0.003 of the circle), and chords
    // within 0.02 (0.001 × 20) of them: the area misses at most 0.02 × the perimeter.
    for (const QVector3D& p : disc->positions)
        EXPECT_NEAR(QVector2D(p.x(), p.y()).length(), 10, 3e-3);
    const double area = capArea(*disc, 0);
    EXPECT_LT(area, M_PI * 100 * 1.001);
    EXPECT_GT(area, M_PI * 100 - 0.02 * 20 * M_PI);
    // And no finer than needed: a chord error of 0.02 needs about 50 points round a circle of 10.
    EXPECT_LT(disc->positions.size(), 120);
}

TEST(GeometryBuildersTest, PicturesShowUprightSeenFromOutside) {
    const std::shared_ptr<Geometry> plane = GeometryBuilders::plane(2, 1);
    for (qsizetype i = 0; i < plane->positions.size(); ++i) {
        const QVector3D p = plane->positions[i];
        EXPECT_EQ(plane->uvs[i], QVector2D(p.x() < 0 ? 0 : 1, p.y() > 0 ? 0 : 1));
    }
    // The box's front face: top-left of the picture at (−x, +y) on +z.
    const std::shared_ptr<Geometry> box = GeometryBuilders::box(2, 2, 2);
    for (const quint32 index : box->elements[0].indices) {
        const QVector3D p = box->positions[index];
        EXPECT_EQ(box->uvs[index], QVector2D(p.x() < 0 ? 0 : 1, p.y() > 0 ? 0 : 1));
    }
    const std::shared_ptr<Geometry> prism = GeometryBuilders::extrusion(square(2), 1);
    for (const quint32 index : prism->elements[0].indices) {
        const QVector3D p = prism->positions[index];
        EXPECT_EQ(prism->uvs[index], QVector2D(p.x() < 1 ? 0 : 1, p.y() > 1 ? 0 : 1));
    }
}

TEST(GeometryBuildersTest, ChecksCustomMeshes) {
    Geometry mesh;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 0}};
    mesh.uvs = {{0, 0}, {1, 0}, {0, 1}};
    mesh.elements = {GeometryElement{{0, 1, 2}, std::make_shared<Material>()}};
    EXPECT_TRUE(mesh.isValid());
    mesh.elements.append(GeometryElement{{0, 1, 3}, nullptr});
    EXPECT_FALSE(mesh.isValid());
    mesh.elements.removeLast();
    mesh.uvs.removeLast();
    EXPECT_FALSE(mesh.isValid());
    auto red = std::make_shared<Material>();
    auto blue = std::make_shared<Material>();
    const std::shared_ptr<Geometry> cone = GeometryBuilders::cone(1, 1, 1);
    cone->setMaterials({red, blue});
    EXPECT_EQ(cone->elements[0].material, red);
    EXPECT_EQ(cone->elements[1].material, blue);
    EXPECT_EQ(cone->elements[2].material, red);
}

} // namespace
