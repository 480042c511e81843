// The coffin boat: a dark eight-sided block under a purple lid in a gold rail, one square
// sail, and two glowing green lanterns on gold poles at the bow.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialCoffin() {
    // Turned about x, the outline lies flat: its x along the keel, its y across the ship.
    const QVector3D flat(-std::numbers::pi_v<float> / 2, 0, 0);
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto dark = paint(QStringLiteral("#26262D"), 0.55);
    const auto gold = paint(QStringLiteral("#BC9B5A"), 0.55);
    const QPainterPath coffin =
        path({{-11, -1.4}, {-7, -3.3}, {5, -3.3}, {11, -1.5}, {11, 1.5}, {5, 3.3}, {-7, 3.3}, {-11, 1.4}});

    SceneNode* hull = extrudedPart(r, coffin, 2.5, 0.25, dark);
    hull->setPosition({0, -1.8f, 0});
    hull->setEulerAngles(flat);
    // The lid rests on the hull's top (y = −0.55); rail, mast, rig and lanterns stand on the lid.
    SceneNode* lid = extrudedPart(r, coffin, 0.25, 0, paint(QStringLiteral("#6D3549"), 0.55));
    lid->setPosition({0, -0.425f, 0});
    lid->setEulerAngles(flat);
    lid->setScale({0.86f, 0.86f, 1});

    constexpr float railY = -0.125f;
    const QList<QVector3D> rail{{-11, railY, 1.4f}, {-7, railY, 3.3f},  {5, railY, 3.3f},
                                {11, railY, 1.5f},  {11, railY, -1.5f}, {5, railY, -3.3f},
                                {-7, railY, -3.3f}, {-11, railY, -1.4f}};
    for (qsizetype i = 0; i < rail.size(); ++i)
        cable(r, {rail[i], rail[(i + 1) % rail.size()]}, 0.13, paint(QStringLiteral("#BC9B5A"), 0.88));

    placedPart(r, boxPart(0.8, 21, 0.8), dark, {-3, 9.875f, 0});
    SceneNode* rig = specialRigNode(r, -3);
    rig->setPosition({-3, -1.125f, 0});
    placedPart(*rig, boxPart(10, 0.8, 0.8), dark, {0, 17, 0});
    auto cloth = paint(QStringLiteral("#A5BC93"), 0.55);
    cloth->doubleSided = true;
    craftedSail(*rig, 0, 12, 8, 7, cloth, 1.04);

    for (const float z : {-2.6f, 2.6f}) {
        // The first pole makes the gold double-sided, posts included.
        specialTube(r, {{7, 0.275f, 0.5f * z}, {7.7f, 0.875f, z}, {8, 1.875f, z}}, {0.18, 0.15, 0.12}, gold,
                    14);
        placedPart(r, modernCone(0.3, 0.3, 3), gold, {8, 1.875f, z});
        auto glow = paint(QStringLiteral("#78D887"), 0.55);
        glow->emissionColor = color(u"#2D8E54");
        SceneNode* lantern = placedPart(r, GeometryBuilders::sphere(0.55, 12), glow, {8, 3.675f, z});
        lantern->setScale({0.75f, 1.7f, 0.75f});
        PaperweightShipAnimation::tag(lantern, PaperweightShipAnimation::Part::pulse);
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
