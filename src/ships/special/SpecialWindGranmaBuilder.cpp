// Wind Granma: a two-master shaped as a green sea dragon, its horned head nodding on a long
// neck at the bow and its tail fin swinging at the stern.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialWindGranma() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    // The neck tube turns the skin double-sided for the head and tail fin as well.
    const auto skin = paint(QStringLiteral("#4B7E68"), 0.55);
    const auto horn = paint(QStringLiteral("#C2AC6E"), 0.55);

    specialHull(r, QStringLiteral("#354A45"), 12, 28, QStringLiteral("#B4A16F"));
    specialRig(r, -6, 20, QStringLiteral("#46524B"), 11);
    specialRig(r, 4, 17, QStringLiteral("#46524B"), 9);

    const qsizetype head = qsizetype(r.children().size());
    specialTube(r, {{11.5f, 4.8f, 0}, {13, 7, 0}, {13.4f, 10, 0}, {15.5f, 12.4f, 0}}, {2, 1.7, 1.4, 1.9},
                skin, 24);
    placedPart(r, GeometryBuilders::sphere(2.6, 32), skin, {16.7f, 12.7f, 0}, {},
               QVector3D(1.4f, 0.8f, 0.85f));
    placedPart(r, GeometryBuilders::sphere(1.7, 24), paint(QStringLiteral("#89A17B"), 0.55),
               {18.6f, 11.9f, 0}, {}, QVector3D(1.4f, 0.35f, 1));
    for (const float y : {7.0f, 8.7f, 10.4f, 12.1f})
        placedPart(r, modernCone(0, 0.55, 1.8), horn, {12.2f, y, 0}, {0, 0, 0.8f});
    for (const float z : {-1.5f, 1.5f}) {
        placedPart(r, modernCone(0, 0.6, 4), horn, {14.5f, 15, z}, {0, 0, 0.7f});
        placedPart(r, GeometryBuilders::sphere(0.45, 12), paint(QStringLiteral("#EBD99B"), 0.55),
                   {18, 13.4f, z});
    }
    PaperweightShipAnimation::tag(
        specialMovingPart(r, head, {12.5f, 6, 0}, QStringLiteral("bow-dragon-head-facing-positive-x")),
        PaperweightShipAnimation::Part::figurehead);

    const qsizetype tail = qsizetype(r.children().size());
    extrudedPart(r, path({{-13, 3}, {-17, 7}, {-19, 7.5}, {-18, 5}, {-15, 2}}), 2, 0.7, skin);
    PaperweightShipAnimation::tag(specialMovingPart(r, tail, {-13, 3, 0}),
                                  PaperweightShipAnimation::Part::serpent);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
