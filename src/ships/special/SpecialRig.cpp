// One square-rigged mast of a special vessel: mast and top, the braced yard and sail, the
// masthead flag, shrouds and braces.
#include "scene/GeometryBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipFactory {

namespace {

std::shared_ptr<Material> rigging() {
    return paint(QStringLiteral("#77634c"), 0.88);
}

} // namespace

SceneNode* specialRigNode(SceneNode& node, double x) {
    SceneNode* rig = node.addChild(std::make_unique<SceneNode>());
    rig->name = QLatin1String(specialRigName);
    rig->setPosition(at(x, 0, 0));
    rig->setEulerAngles(at(0, specialRigTurn, 0));
    return rig;
}

void specialRig(SceneNode& node, double x, double height, const QString& sailColor, double width) {
    const double h = height;
    const double w = width;
    const auto wood = paint(QStringLiteral("#68462E"), 0.55);
    placedPart(node, modernCone(0.42, 0.52, h), wood, at(x, 5 + 0.5 * h, 0));
    placedPart(node, modernCone(1.25, 1.05, 1.2), paint(QStringLiteral("#9B7550"), 0.55),
               at(x, 5 + 0.78 * h, 0));
    placedPart(node, modernCone(1.4, 1.4, 0.25), paint(QStringLiteral("#D2B374"), 0.55),
               at(x, 5.6 + 0.78 * h, 0));

    SceneNode* rig = specialRigNode(node, x);
    auto cloth = paint(sailColor, 0.85);
    cloth->doubleSided = true;
    craftedSail(*rig, 0, 5 + 0.56 * h, w, 0.48 * h, cloth, 0.13 * w);
    placedPart(*rig, boxPart(w + 0.8, 0.4, 0.4), wood, at(0, 5 + 0.8 * h, 0));

    SceneNode* flag = placedPart(node, GeometryBuilders::plane(3.5, 2.1), textured(pirateFlag(), 0.55),
                                 at(x + 1.7, 5 + h, 0));
    PaperweightShipAnimation::tag(flag, PaperweightShipAnimation::Part::flag);

    for (const double s : {-1.0, 1.0}) {
        for (const double dx : {-5.5, 5.5})
            cable(node, {at(x, 5 + 0.87 * h, 0), at(x + dx, 5.5, 4.2 * s)}, 0.055, rigging());
        // In the rig node's turned frame, so both braces end on the −z side.
        cable(*rig, {at(-0.52 * w, 5 + 0.8 * h, 0), at(4, 5.6, 3.7 * s)}, 0.045, rigging());
    }
}

} // namespace tallix::PaperweightShipFactory
