#pragma once
// What the sailing ship tests read off a built tree: a structural summary of the whole
// model, and small finders for its parts.
#include "scene/GeometryBuilders.h"
#include "scene/SceneNode.h"
#include "ships/toolkit/PaperweightShipAnimation.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>

namespace tallix::test::historic {

struct ShipSummary {
    int nodes = 0;
    int vertices = 0;
    int triangles = 0;
    // Names other than the motion marker, in tree order.
    QStringList names;
    QMap<QString, int> tags;
    QVector3D min{1e9f, 1e9f, 1e9f};
    QVector3D max{-1e9f, -1e9f, -1e9f};
    bool operator==(const ShipSummary&) const = default;
};

inline void PrintTo(const ShipSummary& s, std::ostream* os) {
    *os << s.nodes << " nodes, " << s.vertices << " vertices, " << s.triangles << " triangles, names "
        << s.names.join(u',').toStdString();
}

inline ShipSummary summarise(const SceneNode& root) {
    ShipSummary summary;
    root.walk([&](const SceneNode& node) {
        ++summary.nodes;
        const QString name = node.name.section(PaperweightShipAnimation::marker(), 0, 0);
        if (!name.isEmpty())
            summary.names.append(name);
        if (const auto part = PaperweightShipAnimation::taggedPart(node))
            ++summary.tags[PaperweightShipAnimation::rawValue(*part)];
        if (!node.geometry)
            return;
        summary.vertices += int(node.geometry->positions.size());
        summary.triangles += node.geometry->triangleCount();
        const QMatrix4x4 transform = node.worldTransform();
        for (const QVector3D& p : node.geometry->positions) {
            const QVector3D q = transform.map(p);
            for (int axis = 0; axis < 3; ++axis) {
                summary.min[axis] = std::min(summary.min[axis], q[axis]);
                summary.max[axis] = std::max(summary.max[axis], q[axis]);
            }
        }
    });
    return summary;
}

inline QList<const SceneNode*> nodesWhere(const SceneNode& root,
                                          const std::function<bool(const SceneNode&)>& wanted) {
    QList<const SceneNode*> found;
    root.walk([&](const SceneNode& node) {
        if (wanted(node))
            found.append(&node);
    });
    return found;
}

// A rod of the toolkit: an 8-segment cylinder.
inline bool isRod(const SceneNode& node) {
    static const qsizetype rodVertices = GeometryBuilders::cylinder(1, 1, 8)->positions.size();
    return node.geometry && !node.castsShadow && node.geometry->positions.size() == rodVertices;
}

inline float rodRadius(const SceneNode& node) {
    const BoundingBox box = node.geometry->boundingBox();
    return (box.max.x() - box.min.x()) / 2;
}

// The node's local bounding box extents.
inline QVector3D extents(const SceneNode& node) {
    const BoundingBox box = node.geometry->boundingBox();
    return box.max - box.min;
}

inline bool hasTag(const SceneNode& node, PaperweightShipAnimation::Part part) {
    return PaperweightShipAnimation::taggedPart(node) == part;
}

} // namespace tallix::test::historic
