// Ark Maxim: a golden flying ship with a domed temple, a ring of drums around its mast, a
// long wing on each side carrying three turning rotors, and a stylised face at the bow.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

// Shaft-top rotor: a hub and four flat blades under a pivot turning about y. It joins the
// ship only once complete, so the tag names a finished part.
void liftingRotor(SceneNode& root, float x, float z, const std::shared_ptr<Material>& gold) {
    auto rotor = std::make_unique<SceneNode>();
    rotor->name = QStringLiteral("lifting-rotor-axis-y");
    rotor->setPosition({x, 12.6f, z});
    placedPart(*rotor, GeometryBuilders::sphere(0.55, 20), gold, {0, 0.15f, 0});
    for (int j = 0; j < 4; ++j) {
        SceneNode* holder = rotor->addChild(std::make_unique<SceneNode>());
        holder->setEulerAngles({0, float(j * pi * 0.5), 0});
        QPainterPath blade;
        blade.moveTo(0, 0);
        for (const QPointF p :
             {QPointF(1.2, 0.1), QPointF(3.7, 0.6), QPointF(3.8, 1.2), QPointF(2.8, 1.4), QPointF(0.5, 0.6)})
            blade.lineTo(p);
        blade.closeSubpath();
        extrudedPart(*holder, blade, 0.18, 0.08, gold)->setEulerAngles({float(-pi / 2), 0, 0});
    }
    PaperweightShipAnimation::tag(root.addChild(std::move(rotor)), PaperweightShipAnimation::Part::rotor);
}

} // namespace

std::unique_ptr<SceneNode> specialArkMaxim() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto gold = paint(QStringLiteral("#D9AE47"), 0.55, 0.5);
    const auto dark = paint(QStringLiteral("#655037"), 0.55);

    specialHull(r, QStringLiteral("#A9843C"), 12, 28, QStringLiteral("#F2D27B"));
    placedPart(r, modernCone(5, 5, 6), gold, {1, 8, 0});
    placedPart(r, modernCone(1.2, 6.4, 6), gold, {1, 14, 0});
    for (const float y : {6.5f, 10.5f, 11.4f})
        placedPart(r, modernTorus(y < 8 ? 5.2 : 5.7, 0.2, 32, 8), gold, {1, y, 0}, {float(pi / 2), 0, 0});
    for (int i = 0; i < 8; ++i) {
        const double u = i * pi * 0.25;
        const double px = 4.7 * std::cos(u) + 1;
        const double pz = 4.7 * std::sin(u);
        placedPart(r, modernCone(0.23, 0.35, 5), paint(QStringLiteral("#ECD18B"), 0.55, 0.4),
                   {float(px), 8, float(pz)});
        if (i % 2 == 0) {
            specialTube(r,
                        {QVector3D(float(px), 11, float(pz)),
                         QVector3D(float(px * 0.65 + 0.35), 14, float(pz * 0.6)), QVector3D(1, 17.2f, 0)},
                        {0.12, 0.15, 0.1}, paint(QStringLiteral("#F0D78F"), 0.55, 0.5), 14);
        }
    }
    placedPart(r, boxPart(3, 1.8, 2.5), paint(QStringLiteral("#6C5336"), 0.55), {1, 7.1f, 0});
    placedPart(r, boxPart(0.5, 4.5, 3.3), gold, {-0.5f, 8.2f, 0});
    placedPart(r, modernCone(0.2, 0.5, 3), gold, {1, 18.5f, 0});
    placedPart(r, modernCone(0.42, 0.52, 20), dark, {-7, 15, 0});
    for (const float z : {-5.5f, 5.5f}) {
        placedPart(r, boxPart(23, 0.5, 2.2), gold, {0, 8, z});
        for (const float x : {-10.0f, 0.0f, 10.0f}) {
            placedPart(r, modernCone(0.25, 0.25, 5), dark, {x, 10, z});
            liftingRotor(r, x, z, gold);
        }
    }
    for (int c = 0; c < 4; ++c) {
        const double a = c * pi * 0.5;
        const auto dx = float(4 * std::cos(a) - 5);
        const auto dy = float(4 * std::sin(a) + 18);
        placedPart(r, modernCone(1.8, 1.8, 1.5), paint(QStringLiteral("#EEDBB4"), 0.55), {dx, dy, -0.3f},
                   {float(pi / 2), 0, 0});
        placedPart(r, modernTorus(1.7, 0.25, 12, 6), dark, {dx, dy, 0.55f});
        for (const float s : {-1.0f, 1.0f}) {
            cable(r, {QVector3D(-7, 13, 0), QVector3D(dx, dy, 0.8f * s)}, 0.11,
                  paint(QStringLiteral("#DCBD6A"), 0.88));
        }
    }
    placedPart(r, GeometryBuilders::sphere(2.6, 32), gold, {15, 8, 0}, {}, QVector3D(0.75f, 1.25f, 1.05f));
    placedPart(r, GeometryBuilders::sphere(1.9, 28), gold, {15.8f, 5.8f, 0}, {},
               QVector3D(0.55f, 0.7f, 0.95f));
    for (const float z : {-1.1f, 1.1f})
        placedPart(r, GeometryBuilders::sphere(0.5, 12), dark, {17.2f, 8.5f, z});
    placedPart(r, boxPart(0.4, 0.45, 2.6), dark, {17.2f, 6.9f, 0});
    placedPart(r, modernCone(0.45, 0.7, 1.6), gold, {17.5f, 7.8f, 0}, {0, 0, float(pi / 2)});
    return root;
}

} // namespace tallix::PaperweightShipBuilders
