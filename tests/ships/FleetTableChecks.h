#pragma once
// The checks every fleet model passes, one row per built kind. A fleet's test file keeps its
// own rows and runs them through `checkFleetRow` with its dispatcher:
//
//   class MyFleetTest : public testing::TestWithParam<FleetRow> {};
//   TEST_P(MyFleetTest, PassesTheFleetChecks) { checkFleetRow(GetParam(), myDispatcher); }
//   INSTANTIATE_TEST_SUITE_P(Kinds, MyFleetTest, testing::ValuesIn(rows), fleetRowName);
#include "core/paperweights/PaperweightShipKind.h"
#include "scene/SceneNode.h"
#include "ships/sprites/PaperweightShipSprite.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipFactory.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numeric>

namespace tallix::test {

using FleetDispatcher = std::function<std::unique_ptr<SceneNode>(PaperweightShipKind)>;

struct FleetRow {
    PaperweightShipKind kind;
    // Nodes tagged with each part; a part not listed has none.
    std::map<PaperweightShipAnimation::Part, int> tags;
    // The kind's own anchors (pivot places, child counts and order, names), run on a fresh
    // build straight from the dispatcher.
    std::function<void(const SceneNode& root)> anchors;
};

inline void PrintTo(const FleetRow& row, std::ostream* out) {
    *out << PaperweightShipKindCoding::rawValue(row.kind).toStdString();
}

inline std::string fleetRowName(const testing::TestParamInfo<FleetRow>& info) {
    return PaperweightShipKindCoding::rawValue(info.param.kind).toStdString();
}

namespace fleet {

// Child indices and names from the root down, so a failure names the node.
inline QString nodePath(const SceneNode& node) {
    QStringList steps;
    for (const SceneNode* at = &node; at->parent(); at = at->parent()) {
        const auto& siblings = at->parent()->children();
        qsizetype index = 0;
        while (siblings[size_t(index)].get() != at)
            ++index;
        steps.prepend(at->name.isEmpty() ? QString::number(index)
                                         : QStringLiteral("%1 (%2)").arg(index).arg(at->name));
    }
    return u'/' + steps.join(u'/');
}

inline std::string where(PaperweightShipKind kind, const SceneNode& node) {
    return (PaperweightShipKindCoding::rawValue(kind) + u' ' + nodePath(node)).toStdString();
}

inline QList<const SceneNode*> nodesOf(const SceneNode& root) {
    QList<const SceneNode*> nodes;
    root.walk([&](const SceneNode& node) { nodes.append(&node); });
    return nodes;
}

inline bool finite(const QVector3D& v) {
    return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

inline bool finite(const QMatrix4x4& m) {
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(m.constData()[i]))
            return false;
    }
    return true;
}

inline bool sameMaterial(const Material& a, const Material& b) {
    return a.lightingModel == b.lightingModel && a.diffuseColor == b.diffuseColor &&
           a.diffuseImage == b.diffuseImage && a.wrapS == b.wrapS && a.wrapT == b.wrapT &&
           a.roughness == b.roughness && a.metalness == b.metalness && a.emissionColor == b.emissionColor &&
           a.emissionIntensity == b.emissionIntensity && a.transparentColor == b.transparentColor &&
           a.transparentImage == b.transparentImage && a.transparency == b.transparency &&
           a.doubleSided == b.doubleSided && a.writesToDepthBuffer == b.writesToDepthBuffer;
}

// Corners of a node's geometry box in the space of `frame` (an ancestor).
inline QList<QVector3D> corners(const SceneNode& node, const QMatrix4x4& toFrame) {
    const BoundingBox box = node.geometry->boundingBox();
    QList<QVector3D> points;
    for (int c = 0; c < 8; ++c) {
        points.append(
            toFrame.map(QVector3D((c & 1) ? box.max.x() : box.min.x(), (c & 2) ? box.max.y() : box.min.y(),
                                  (c & 4) ? box.max.z() : box.min.z())));
    }
    return points;
}

// From a node's space to the root's, without the root's own transform.
inline QMatrix4x4 toRoot(const SceneNode& node, const SceneNode& root) {
    QMatrix4x4 m;
    for (const SceneNode* at = &node; at && at != &root; at = at->parent())
        m = at->transform() * m;
    return m;
}

// 1. A new, unnamed root at rest that `make` names; two builds equal node for node that
// share no node, geometry or material.
inline void checkBuilds(const FleetRow& row, const SceneNode& a, const SceneNode& b, const SceneNode& made) {
    EXPECT_NE(&a, &b);
    EXPECT_TRUE(a.name.isEmpty()) << a.name.toStdString();
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_TRUE(a.transform().isIdentity());
    EXPECT_EQ(made.name, PaperweightShipKindCoding::rawValue(row.kind));

    const QList<const SceneNode*> first = nodesOf(a);
    const QList<const SceneNode*> second = nodesOf(b);
    ASSERT_EQ(first.size(), second.size());
    QSet<const void*> owned;
    for (const SceneNode* node : first) {
        owned.insert(node);
        if (!node->geometry)
            continue;
        owned.insert(node->geometry.get());
        for (const GeometryElement& element : node->geometry->elements)
            owned.insert(element.material.get());
    }
    owned.remove(nullptr);
    for (qsizetype i = 0; i < first.size(); ++i) {
        const SceneNode& x = *first[i];
        const SceneNode& y = *second[i];
        SCOPED_TRACE(where(row.kind, x));
        EXPECT_FALSE(owned.contains(&y));
        ASSERT_EQ(x.name, y.name);
        ASSERT_EQ(x.children().size(), y.children().size());
        EXPECT_EQ(x.transform(), y.transform());
        EXPECT_EQ(x.opacity, y.opacity);
        EXPECT_EQ(x.castsShadow, y.castsShadow);
        ASSERT_EQ(bool(x.geometry), bool(y.geometry));
        if (!x.geometry)
            continue;
        EXPECT_FALSE(owned.contains(y.geometry.get()));
        EXPECT_EQ(x.geometry->positions, y.geometry->positions);
        EXPECT_EQ(x.geometry->normals, y.geometry->normals);
        EXPECT_EQ(x.geometry->uvs, y.geometry->uvs);
        EXPECT_EQ(x.geometry->doubleSided, y.geometry->doubleSided);
        ASSERT_EQ(x.geometry->elements.size(), y.geometry->elements.size());
        for (qsizetype e = 0; e < x.geometry->elements.size(); ++e) {
            const GeometryElement& ex = x.geometry->elements[e];
            const GeometryElement& ey = y.geometry->elements[e];
            EXPECT_EQ(ex.indices, ey.indices);
            ASSERT_EQ(bool(ex.material), bool(ey.material));
            if (ex.material) {
                EXPECT_FALSE(owned.contains(ey.material.get()));
                EXPECT_TRUE(sameMaterial(*ex.material, *ey.material));
            }
        }
    }
}

// 2. Finite numbers, indices in range, a material on every element.
inline void checkSound(const FleetRow& row, const SceneNode& root) {
    for (const SceneNode* node : nodesOf(root)) {
        SCOPED_TRACE(where(row.kind, *node));
        EXPECT_TRUE(finite(node->transform()));
        EXPECT_TRUE(std::isfinite(node->opacity));
        if (!node->geometry)
            continue;
        const Geometry& g = *node->geometry;
        EXPECT_TRUE(g.isValid());
        EXPECT_FALSE(g.positions.isEmpty());
        bool numbers = true;
        for (const QVector3D& p : g.positions)
            numbers = numbers && finite(p);
        for (const QVector3D& n : g.normals)
            numbers = numbers && finite(n);
        for (const QVector2D& t : g.uvs)
            numbers = numbers && std::isfinite(t.x()) && std::isfinite(t.y());
        EXPECT_TRUE(numbers);
        for (const GeometryElement& element : g.elements)
            EXPECT_TRUE(element.material);
    }
}

inline bool holdsGeometry(const SceneNode& node) {
    bool found = false;
    node.walk([&](const SceneNode& n) { found = found || bool(n.geometry); });
    return found;
}

// 3. One marker per tagged name, the row's counts, and something to see under each.
inline void checkTags(const FleetRow& row, const SceneNode& root) {
    std::map<PaperweightShipAnimation::Part, int> counts;
    for (const SceneNode* node : nodesOf(root)) {
        if (!node->name.contains(PaperweightShipAnimation::marker()))
            continue;
        SCOPED_TRACE(where(row.kind, *node));
        EXPECT_EQ(node->name.count(PaperweightShipAnimation::marker()), 1);
        const auto part = PaperweightShipAnimation::taggedPart(*node);
        ASSERT_TRUE(part);
        EXPECT_NE(node, &root);
        ++counts[*part];
        EXPECT_TRUE(holdsGeometry(*node));
    }
    EXPECT_EQ(counts, row.tags) << PaperweightShipKindCoding::rawValue(row.kind).toStdString();
}

// 4. Every moving part moves at some strip time.
inline void checkMotion(const FleetRow& row, SceneNode& root) {
    PaperweightShipAnimation animation(root, row.kind);
    QList<QMatrix4x4> rest;
    QList<double> restOpacity;
    animation.apply(0);
    for (const auto& joint : animation.parts()) {
        rest.append(joint.node->transform());
        restOpacity.append(joint.node->opacity);
    }
    QList<bool> moved(rest.size(), false);
    for (int k = 1; k < PaperweightShipSprite::stripFrames; ++k) {
        animation.apply(k * PaperweightShipSprite::frameSeconds);
        for (qsizetype i = 0; i < rest.size(); ++i) {
            const SceneNode& node = *animation.parts()[i].node;
            moved[i] = moved[i] || node.transform() != rest[i] || node.opacity != restOpacity[i];
        }
    }
    for (qsizetype i = 0; i < rest.size(); ++i)
        EXPECT_TRUE(moved[i]) << where(row.kind, *animation.parts()[i].node);
}

// 5. Fitted, in the studio as the renderer places it, every pose stays in the 512 × 341
// picture.
inline void checkInPicture(const FleetRow& row, std::unique_ptr<SceneNode> made) {
    PaperweightShipScene scene = PaperweightShipSprite::makeScene(std::move(made));
    const Camera& camera = *scene.camera->camera;
    const float aspect = 512.0f / 341.0f;
    const float s = float(camera.orthographicScale);
    QMatrix4x4 projection;
    projection.ortho(-s * aspect, s * aspect, -s, s, float(camera.zNear), float(camera.zFar));
    const QMatrix4x4 viewProjection = projection * scene.camera->worldTransform().inverted();
    // A geometry's box does not move with the pose: its corners are read once.
    std::map<const SceneNode*, QList<QVector3D>> boxCorners;
    scene.ship->walk([&](const SceneNode& node) {
        if (node.geometry)
            boxCorners[&node] = corners(node, QMatrix4x4());
    });
    PaperweightShipAnimation animation(*scene.ship, row.kind);
    int outside = 0;
    for (int k = 0; k < PaperweightShipSprite::stripFrames; ++k) {
        animation.apply(k * PaperweightShipSprite::frameSeconds);
        // Each node's world transform from its parent's, as `worldTransform` multiplies them, in
        // the walk's order.
        const std::function<void(const SceneNode&, const QMatrix4x4&)> visit = [&](const SceneNode& node,
                                                                                   const QMatrix4x4& above) {
            const QMatrix4x4 world = above * node.transform();
            if (node.geometry) {
                for (const QVector3D& corner : boxCorners.at(&node)) {
                    const QVector3D p = viewProjection.map(world.map(corner));
                    if (std::abs(p.x()) <= 1 && std::abs(p.y()) <= 1)
                        continue;
                    // The first few are enough to see which part leaves the picture.
                    if (++outside <= 5) {
                        ADD_FAILURE() << where(row.kind, node) << " at frame " << k << " reaches " << p.x()
                                      << ", " << p.y() << " (the picture is ±1)";
                    }
                }
            }
            for (const auto& child : node.children())
                visit(*child, world);
        };
        const SceneNode& ship = *scene.ship;
        visit(ship, ship.parent() ? ship.parent()->worldTransform() : QMatrix4x4());
    }
    EXPECT_EQ(outside, 0);
}

// 6. Inside the model box, and nothing adrift: the geometry boxes grown by 1 touch each
// other in one group.
inline void checkModelBox(const FleetRow& row, const SceneNode& root) {
    struct Box {
        const SceneNode* node;
        QVector3D min, max;
    };
    QList<Box> boxes;
    for (const SceneNode* node : nodesOf(root)) {
        if (!node->geometry)
            continue;
        Box box{node, QVector3D(1e30f, 1e30f, 1e30f), QVector3D(-1e30f, -1e30f, -1e30f)};
        for (const QVector3D& p : corners(*node, toRoot(*node, root))) {
            for (int axis = 0; axis < 3; ++axis) {
                box.min[axis] = std::min(box.min[axis], p[axis]);
                box.max[axis] = std::max(box.max[axis], p[axis]);
            }
        }
        EXPECT_TRUE(box.min.x() >= -30 && box.max.x() <= 30 && box.min.y() >= -10 && box.max.y() <= 35 &&
                    box.min.z() >= -16 && box.max.z() <= 16)
            << where(row.kind, *node) << " spans (" << box.min.x() << ", " << box.min.y() << ", "
            << box.min.z() << ") to (" << box.max.x() << ", " << box.max.y() << ", " << box.max.z() << ")";
        boxes.append(box);
    }
    QList<qsizetype> group(boxes.size());
    std::iota(group.begin(), group.end(), 0);
    const std::function<qsizetype(qsizetype)> find = [&](qsizetype i) {
        while (group[i] != i)
            i = group[i] = group[group[i]];
        return i;
    };
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        const Box& first = std::as_const(boxes)[i];
        for (qsizetype j = i + 1; j < boxes.size(); ++j) {
            const Box& second = std::as_const(boxes)[j];
            bool touch = true;
            for (int axis = 0; axis < 3 && touch; ++axis)
                touch = first.min[axis] - 1 <= second.max[axis] + 1 &&
                        second.min[axis] - 1 <= first.max[axis] + 1;
            if (touch)
                group[find(i)] = find(j);
        }
    }
    if (boxes.isEmpty())
        return;
    // Name the nodes outside the group of the first (the hull, for every fleet).
    const qsizetype main = find(0);
    for (qsizetype i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(find(i), main) << where(row.kind, *boxes[i].node) << " stands apart";
}

// A flat disc: one fan around a centre vertex at the origin, all in z = 0 facing +z.
inline bool isFlatDisc(const Geometry& g) {
    if (g.positions.size() < 4 || g.elements.size() != 1 || g.positions.first() != QVector3D())
        return false;
    for (qsizetype i = 0; i < g.positions.size(); ++i) {
        if (g.positions[i].z() != 0 || g.normals[i] != QVector3D(0, 0, 1))
            return false;
    }
    return true;
}

// 7. Every flat disc faces away from the keel plane, or along x or y away from x = 0 or
// y = 0; a disc centred on such a plane counts as on its positive side.
inline void checkDiscs(const FleetRow& row, const SceneNode& root) {
    for (const SceneNode* node : nodesOf(root)) {
        if (!node->geometry || !isFlatDisc(*node->geometry))
            continue;
        const QMatrix4x4 m = toRoot(*node, root);
        const QVector3D centre = m.map(QVector3D());
        const QVector3D facing = m.mapVector(QVector3D(0, 0, 1)).normalized();
        int axis = 0;
        for (int a = 1; a < 3; ++a) {
            if (std::abs(facing[a]) > std::abs(facing[axis]))
                axis = a;
        }
        const float side = centre[axis] >= 0 ? 1 : -1;
        EXPECT_GT(facing[axis] * side, 0)
            << where(row.kind, *node) << " faces (" << facing.x() << ", " << facing.y() << ", " << facing.z()
            << ") at (" << centre.x() << ", " << centre.y() << ", " << centre.z() << ")";
    }
}

} // namespace fleet

// Runs the seven fleet checks and the row's anchors for one kind, on two fresh builds from
// the dispatcher (the checks read the first, then pose it; the anchors read the second) and one
// from the factory.
inline void checkFleetRow(const FleetRow& row, const FleetDispatcher& dispatch) {
    SCOPED_TRACE(PaperweightShipKindCoding::rawValue(row.kind).toStdString());
    const std::unique_ptr<SceneNode> root = dispatch(row.kind);
    const std::unique_ptr<SceneNode> second = dispatch(row.kind);
    std::unique_ptr<SceneNode> made = PaperweightShipFactory::make(row.kind);
    ASSERT_TRUE(root && second && made);
    {
        SCOPED_TRACE("two builds");
        fleet::checkBuilds(row, *root, *second, *made);
    }
    {
        SCOPED_TRACE("sound numbers");
        fleet::checkSound(row, *root);
    }
    {
        SCOPED_TRACE("tags");
        fleet::checkTags(row, *root);
    }
    {
        SCOPED_TRACE("model box");
        fleet::checkModelBox(row, *root);
    }
    {
        SCOPED_TRACE("discs");
        fleet::checkDiscs(row, *root);
    }
    {
        SCOPED_TRACE("in the picture");
        fleet::checkInPicture(row, std::move(made));
    }
    if (row.anchors) {
        SCOPED_TRACE("anchors");
        row.anchors(*second);
    }
    {
        SCOPED_TRACE("motion");
        fleet::checkMotion(row, *root);
    }
}

// Node names and mesh sizes in walk order: two builds of one model read alike, the
// placeholder reads as itself.
inline QStringList treeShape(const SceneNode& root) {
    QStringList nodes;
    root.walk([&](const SceneNode& node) {
        nodes.append(node.name + u' ' +
                     QString::number(node.geometry ? node.geometry->positions.size() : -1));
    });
    return nodes;
}

// The kinds the program's fleet rows cover: rows run as PassesTheFleetChecks/<kind> cases.
inline QSet<QString> fleetRowKinds() {
    QSet<QString> kinds;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(j);
            if (info.value_param() && QString::fromLatin1(info.name()).startsWith("PassesTheFleetChecks/"))
                kinds.insert(QString::fromLatin1(info.value_param()));
        }
    }
    return kinds;
}

} // namespace tallix::test
