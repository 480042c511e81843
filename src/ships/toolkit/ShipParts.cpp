// Paints, placed parts, chamfered boxes and extruded outlines.
#include "ships/toolkit/ShipParts.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <algorithm>

namespace tallix::PaperweightShipFactory {

std::shared_ptr<Material> paint(const QString& hex, double roughness, double metalness) {
    return modernPaint(hex, roughness, metalness);
}

SceneNode* placedPart(SceneNode& parent, std::shared_ptr<Geometry> geometry,
                      std::shared_ptr<Material> material, const QVector3D& position, const QVector3D& euler,
                      const std::optional<QVector3D>& scale) {
    SceneNode* node = modernPiece(parent, std::move(geometry), std::move(material), position, euler);
    if (scale)
        node->setScale(*scale);
    return node;
}

BoxChamfer BoxChamfer::standard() {
    return {[](double smallest) { return std::min(0.12 * smallest, 0.18); }, 2};
}

BoxChamfer BoxChamfer::own(double radius, int segments) {
    return {[radius](double) { return radius; }, segments};
}

std::shared_ptr<Geometry> boxPart(double width, double height, double length, const BoxChamfer& chamfer) {
    const double radius = chamfer.radius(std::min({width, height, length}));
    return GeometryBuilders::box(width, height, length, radius, chamfer.segments);
}

SceneNode* extrudedPart(SceneNode& parent, const QPainterPath& outline, double depth, double chamfer,
                        std::shared_ptr<Material> material) {
    return modernProfile(parent, outline, depth, chamfer, std::move(material));
}

} // namespace tallix::PaperweightShipFactory
