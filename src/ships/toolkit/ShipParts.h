#pragma once
// The small parts every fleet builder places: paints, placed parts, chamfered boxes and
// extruded outlines. Flat discs and tori are `modernDisc` and `modernTorus`; cones take
// 24 radial segments (`modernCone`).
#include "scene/GeometryBuilders.h"
#include "scene/SceneNode.h"

#include <QPainterPath>
#include <QString>
#include <QVector3D>

#include <functional>
#include <memory>
#include <optional>

namespace tallix::PaperweightShipFactory {

// Physically based, single-sided, in the colour of the text (`color`).
std::shared_ptr<Material> paint(const QString& hex, double roughness, double metalness = 0);

// A node of the one geometry painted in the one material, at `position` turned by the Euler
// angles, casting shadows, added to `parent`; a scale, when given, is set on the node.
SceneNode* placedPart(SceneNode& parent, std::shared_ptr<Geometry> geometry,
                      std::shared_ptr<Material> material, const QVector3D& position,
                      const QVector3D& euler = {}, const std::optional<QVector3D>& scale = std::nullopt);

// How a box's edges are rounded: a radius worked out from the box's smallest extent, and
// the number of segments of each rounded edge.
struct BoxChamfer {
    std::function<double(double smallestExtent)> radius;
    int segments;

    // min(0.12·m, 0.18), m the smallest extent, in double, with 2 segments: the chamfer of
    // every box whose recipe names none.
    static BoxChamfer standard();
    // A radius of the recipe's own keeps the scene layer's default segment count.
    static BoxChamfer own(double radius, int segments = GeometryBuilders::defaultChamferSegments);
};

// Width, height and length are the x, y and z extents.
std::shared_ptr<Geometry> boxPart(double width, double height, double length,
                                  const BoxChamfer& chamfer = BoxChamfer::standard());

// The outline extruded along z with the chamfer on both faces, added to `parent` at the
// origin, then moved so the extrusion is centred on z = 0 (a final place the recipe gives is
// set on the returned node afterwards).
SceneNode* extrudedPart(SceneNode& parent, const QPainterPath& outline, double depth, double chamfer,
                        std::shared_ptr<Material> material);

} // namespace tallix::PaperweightShipFactory
