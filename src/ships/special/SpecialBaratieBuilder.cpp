// The Baratie: a floating restaurant of tiered round storeys on a round-bodied hull, with a
// turning fish head for a bow and a swinging fish tail at the stern.
#include "ships/special/SpecialEyePair.h"
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

QPainterPath tailOutline() {
    QPainterPath outline;
    outline.moveTo(-14, 3);
    outline.cubicTo(-17, 4, -19, 8, -21, 8);
    outline.cubicTo(-21, 5, -19, 4, -18.5, 2.5);
    outline.cubicTo(-19, 1, -21, 0, -21, -2);
    outline.cubicTo(-18, -1, -17, 2, -14, 3);
    outline.closeSubpath();
    return outline;
}

} // namespace

std::unique_ptr<SceneNode> specialBaratie() {
    constexpr double pi = std::numbers::pi;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto cream = paint(QStringLiteral("#F5D9AB"), 0.55);
    const auto green = paint(QStringLiteral("#4B8B75"), 0.55);
    const auto keel = paint(QStringLiteral("#B56848"), 0.55);

    specialRoundHull(r, {{-17, 0.1}, {-13, 2.5}, {-8, 3.9}, {2, 4.2}, {9, 3.3}, {13, 1.8}, {15, 0.1}}, 0.7,
                     cream, keel, 1.65);
    placedPart(r, GeometryBuilders::cylinder(1, 0.6, 48), paint(QStringLiteral("#CBAC73"), 0.55), {-1, 5, 0},
               {}, QVector3D(15, 1, 7.5f));
    placedPart(r, modernCone(8, 8, 6), cream, {-1, 8, 0});
    placedPart(r, modernCone(8.7, 8.7, 0.8), green, {-1, 11.5f, 0});
    placedPart(r, modernCone(5.5, 5.5, 4), cream, {-1, 13.8f, 0});
    placedPart(r, modernCone(6.3, 6.3, 0.7), green, {-1, 16, 0});
    placedPart(r, modernCone(0, 6, 4), green, {-1, 18.1f, 0});
    placedPart(r, modernCone(0.1, 0.4, 2.2), paint(QStringLiteral("#DCB75F"), 0.55, 0.25), {-1, 21, 0});

    for (const double y : {5.3, 11.6, 16.1}) {
        const double c = y < 10 ? 8.5 : y < 14 ? 8.7 : 6.3;
        placedPart(r, modernTorus(c, 0.15, 40, 6), cream, at(-1, y + 1.1, 0), {float(pi / 2), 0, 0});
        for (int j = 0; j < 16; ++j) {
            const double u = j * pi * 0.125;
            placedPart(r, modernCone(0.09, 0.09, 1.1), cream,
                       at(c * std::cos(u) - 1, y + 0.5, c * std::sin(u)));
        }
    }
    for (const double s : {-1.0, 1.0}) {
        for (const double x : {-6.0, -2.0, 2.0, 6.0})
            placedPart(r, boxPart(1.2, 2.2, 0.2), paint(QStringLiteral("#496375"), 0.55), at(x, 8, 7.5 * s));
    }
    for (const double s : {-1.0, 1.0}) {
        for (const double x : {-5.5, -2.5, 0.5, 3.5}) {
            const auto awning = paint(x < 0 ? QStringLiteral("#568D78") : QStringLiteral("#EADCB9"), 0.55);
            SceneNode* node = extrudedPart(
                r, path({{x - 1.5, 11.5}, {x + 1.5, 11.5}, {x + 1.5, 10}, {x - 1.5, 10}}), 1.7, 0.1, awning);
            node->setPosition({node->position().x(), node->position().y(), float(7.7 * s)});
        }
        specialTube(r, {at(10, 3.5, 4 * s), at(9, 5, 4.7 * s), at(10, 6.8, 4 * s)}, {0.22, 0.3, 0.18},
                    paint(QStringLiteral("#AF6D50"), 0.55), 14);
    }

    const qsizetype head = qsizetype(r.children().size());
    placedPart(r, GeometryBuilders::sphere(4.2, 32), cream, {14, 5, 0}, {}, QVector3D(1.3f, 1, 1));
    // The eyes' and the mouth ring's centres lie on the head's surface, so they show.
    specialEyePair(r, 17.102, 6.241, 3.226, 0.8, 20);
    placedPart(r, modernTorus(1.6, 0.4, 16, 6), paint(QStringLiteral("#A94E44"), 0.55), {19.449f, 4.728f, 0},
               {0, float(pi / 2), 0});
    PaperweightShipAnimation::tag(
        specialMovingPart(r, head, {12, 4, 0}, QStringLiteral("bow-fish-head-facing-positive-x")),
        PaperweightShipAnimation::Part::figurehead);

    const qsizetype tail = qsizetype(r.children().size());
    extrudedPart(r, tailOutline(), 2, 0.25, green);
    PaperweightShipAnimation::tag(specialMovingPart(r, tail, {-14, 3, 0}),
                                  PaperweightShipAnimation::Part::serpent);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
