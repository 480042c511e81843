// The Snapper Head: a blue-green two-master whose bow is a horned reptile's head, with
// finned swellings, forked limbs and spines along the sides and a swinging tail.
#include "ships/special/SpecialEyePair.h"
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cstdlib>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {} // namespace

std::unique_ptr<SceneNode> specialSnapperHead() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto shell = paint(QStringLiteral("#537B8A"), 0.55);
    // The limb tubes turn this double-sided for the jaw and horns as well.
    const auto cream = paint(QStringLiteral("#ECD7A8"), 0.55);

    specialHull(r, QStringLiteral("#425F71"), 13, 28, QStringLiteral("#CCAE75"));
    specialRig(r, -5, 19, QStringLiteral("#4E8D9D"), 12);
    specialRig(r, 5, 15, QStringLiteral("#6AABB2"), 8);
    placedPart(r, GeometryBuilders::sphere(4.2, 32), shell, {14, 6.5f, 0}, {}, QVector3D(1.25f, 0.9f, 1));
    placedPart(r, GeometryBuilders::sphere(3.2, 28), cream, {16, 4.5f, 0}, {},
               QVector3D(1.15f, 0.45f, 1.05f));
    for (const double s : {-1.0, 1.0}) {
        placedPart(r, GeometryBuilders::sphere(3, 28), shell, at(-4, 8, 3 * s), {},
                   QVector3D(2.3f, 0.8f, 0.65f));
        SceneNode* fin = extrudedPart(r, path({{-3, 4}, {3, 2}, {-2, 1}, {-6, 3}}), 1.5, 0.2,
                                      paint(QStringLiteral("#6495A0"), 0.55));
        fin->setPosition({fin->position().x(), fin->position().y(), float(5.9 * s)});
        specialTube(r, {at(9.5, 4.2, 4 * s), at(8.3, 6, 4.7 * s), at(9.5, 8.3, 4 * s)}, {0.2, 0.3, 0.15},
                    cream, 14);
    }
    specialEyePair(r, 16.5, 8.2, 2.3, 0.85, 20);
    for (const float z : {-2.0f, 2.0f})
        placedPart(r, modernCone(0, 0.7, 2.4), cream, {15, 9.6f, z});

    const qsizetype tail = qsizetype(r.children().size());
    // Chamfer 0.7 on a depth of 1: the extrusion clamps it to half the depth.
    extrudedPart(r, path({{-13, 4}, {-20, 9}, {-18, 3}, {-20, -2}}), 1, 0.7, shell);
    PaperweightShipAnimation::tag(specialMovingPart(r, tail, {-13, 4, 0}),
                                  PaperweightShipAnimation::Part::serpent);

    for (const double z : {-5.5, 5.5}) {
        for (int k = 0; k < 5; ++k) {
            // Tips lean toward the bow.
            placedPart(r, modernCone(0, 0.7, 3.6 - 0.5 * std::abs(2 - k)),
                       paint(QStringLiteral("#D4B568"), 0.55), at(6 + k, 7, z), {0, 0, -0.4f});
        }
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
