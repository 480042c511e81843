// The Flying Dutchman: a derelict with three torn sails, moss on its sides, broken ribs
// along the gunwales, a stern castle and a skull for a bow.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

// The holes and the ragged foot of the torn-sail picture show what lies behind the sail.
std::shared_ptr<Material> tornCloth() {
    auto cloth = paint(QStringLiteral("#A5B19A"), 0.55);
    cloth->doubleSided = true;
    cloth->transparentImage = tornSail();
    return cloth;
}

} // namespace

std::unique_ptr<SceneNode> specialDutchman() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto moss = paint(QStringLiteral("#6C7453"), 0.55);
    const auto darkWood = paint(QStringLiteral("#514631"), 0.55);

    specialHull(r, QStringLiteral("#726047"), 12, 28, QStringLiteral("#A49269"));
    struct Mast {
        double x, h;
    };
    for (const Mast m : {Mast{-7, 17}, Mast{2, 21}, Mast{9, 15}}) {
        placedPart(r, modernCone(0.42, 0.52, m.h), darkWood, QVector3D(float(m.x), float(0.5 * m.h + 5), 0));
        const auto cloth = tornCloth();
        SceneNode* rig = specialRigNode(r, m.x);
        craftedSail(*rig, 0, 0.55 * m.h + 5, 8, 0.5 * m.h, cloth, 1.04);
        placedPart(*rig, boxPart(8.7, 0.35, 0.35), darkWood, QVector3D(0, float(0.8 * m.h + 5), 0));
    }
    for (const float x : {-10.0f, -3.0f, 4.0f, 10.0f}) {
        placedPart(r, modernCone(0.4, 1.1, 3.5), moss, {x, 5.4f, 5.8f});
        placedPart(r, modernCone(0.3, 0.9, 2.5), moss, {x + 1, 5, -5.8f});
    }
    for (const double s : {-1.0, 1.0}) {
        for (const double b : {-11.0, -5.0, 1.0, 7.0}) {
            const QPainterPath rib = path({{b - 0.3, 3}, {b, 7.5}, {b + 0.8, 6.3}, {b + 0.6, 3}});
            SceneNode* node = extrudedPart(r, rib, 0.4, 0.05, plankedWood(QStringLiteral("#61523D")));
            node->setPosition({0, 0, float(5.6 * s)});
        }
    }
    placedPart(r, boxPart(6, 5, 7, BoxChamfer::own(0.3)), plankedWood(QStringLiteral("#655844")),
               {-10, 9, 0});
    extrudedPart(r, path({{-14, 11.4}, {-10, 14}, {-6, 11.4}}), 8, 0.1,
                 plankedWood(QStringLiteral("#494B39")));
    placedPart(r, GeometryBuilders::sphere(2.8, 28), paint(QStringLiteral("#DFD5AD"), 0.55), {14, 8, 0});
    for (const float z : {-1.2f, 1.2f})
        placedPart(r, GeometryBuilders::sphere(0.65, 20), darkWood, {16, 8, z});
    placedPart(r, boxPart(2.4, 1.6, 2.8), paint(QStringLiteral("#DFD5AD"), 0.55), {14.3f, 5.9f, 0});
    return root;
}

} // namespace tallix::PaperweightShipBuilders
