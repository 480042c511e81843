// The stand-in ship. Every kind has a builder of its own; this model only answers a kind
// that no builder takes (another fleet's kind, a value outside the enumeration), and the
// fleet tests compare against it to show that no kind falls back on it.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"

namespace tallix::PaperweightShipBuilders {

namespace {

std::shared_ptr<Material> placeholderPaint(const char* hex, double roughness) {
    auto material = std::make_shared<Material>();
    material->diffuseColor = QColor(QLatin1String(hex));
    material->roughness = roughness;
    return material;
}

} // namespace

std::unique_ptr<SceneNode> placeholderShip() {
    // Forty units long, the size the fleets build at.
    constexpr double u = 8;
    auto root = std::make_unique<SceneNode>();
    QPainterPath hullOutline;
    hullOutline.moveTo(-2.2 * u, 0.3 * u);
    hullOutline.lineTo(2.6 * u, 0.3 * u);
    hullOutline.cubicTo(2.2 * u, -0.2 * u, 1.6 * u, -0.55 * u, 0.8 * u, -0.6 * u);
    hullOutline.lineTo(-1.8 * u, -0.6 * u);
    hullOutline.cubicTo(-2.1 * u, -0.4 * u, -2.2 * u, -0.1 * u, -2.2 * u, 0.3 * u);
    hullOutline.closeSubpath();
    auto hull = GeometryBuilders::extrusion(hullOutline, 1.1 * u, 0.12 * u);
    hull->setMaterial(placeholderPaint("#8a5a33", 0.7));
    root->addChild(hull)->name = QStringLiteral("hull");

    auto mast = GeometryBuilders::cylinder(0.06 * u, 3.2 * u, 16);
    mast->setMaterial(placeholderPaint("#5b3a22", 0.6));
    SceneNode* mastNode = root->addChild(mast);
    mastNode->name = QStringLiteral("mast");
    mastNode->setPosition(QVector3D(0.2f, 1.85f, 0) * float(u));

    QPainterPath sailOutline;
    sailOutline.moveTo(0, 0);
    sailOutline.lineTo(0, 2.6 * u);
    sailOutline.lineTo(-1.7 * u, 0);
    sailOutline.closeSubpath();
    auto sail = GeometryBuilders::extrusion(sailOutline, 0);
    auto cloth = placeholderPaint("#efe6d2", 0.85);
    cloth->doubleSided = true;
    sail->setMaterial(cloth);
    auto sailNode = std::make_unique<SceneNode>(sail);
    sailNode->name = QStringLiteral("sail");
    sailNode->setPosition(QVector3D(0.1f, 0.55f, 0) * float(u));
    PaperweightShipAnimation::tag(root->addChild(std::move(sailNode)), PaperweightShipAnimation::Part::sail);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
