// Mini Merry: a small mastless boat with a nodding sheep's head and a ducted stern screw.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialMiniMerry() {
    constexpr float quarter = std::numbers::pi_v<float> / 2;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto wool = paint(QStringLiteral("#FFF4DA"), 0.55);
    const auto horn = paint(QStringLiteral("#E4AB48"), 0.55);

    specialHull(r, QStringLiteral("#DCA066"), 8, 20, QStringLiteral("#FDF2DB"));
    for (const float x : {-5.5f, 0.5f})
        placedPart(r, boxPart(2.2, 0.6, 6.6), plankedWood(QStringLiteral("#B66F3C")), {x, 6, 0});
    placedPart(r, boxPart(3, 2.5, 3.5, BoxChamfer::own(0.35)), paint(QStringLiteral("#A74633"), 0.55),
               {-3, 6.4f, 0});
    placedPart(r, modernTorus(1, 0.14, 24, 6), paint(QStringLiteral("#D6AE57"), 0.55), {0.4f, 7.4f, 0});
    for (const double a : {0.0, 1.0471975511965976, 2.0943951023931953}) {
        placedPart(r, boxPart(2, 0.11, 0.11), paint(QStringLiteral("#86592F"), 0.55), {0.4f, 7.4f, 0},
                   {0, 0, float(a)});
    }

    const qsizetype head = qsizetype(r.children().size());
    placedPart(r, GeometryBuilders::sphere(3.2, 28), wool, {11, 6, 0})->setScale({1.1f, 1, 0.9f});
    placedPart(r, modernCone(1.5, 1.8, 3), wool, {10, 4, 0});
    for (const float s : {-1.0f, 1.0f}) {
        placedPart(r, modernTorus(1.1, 0.35, 14, 6), horn, {10, 7, 2.5f * s});
        // Each eye sits with its centre on the head's surface, so half of it shows.
        placedPart(r, GeometryBuilders::sphere(0.5, 12), paint(QStringLiteral("#252020"), 0.55),
                   {13.3375f, 6.6875f, 2.0625f * s});
    }
    PaperweightShipAnimation::tag(
        specialMovingPart(r, head, {10, 4, 0}, QStringLiteral("bow-sheep-head-facing-positive-x")),
        PaperweightShipAnimation::Part::figurehead);

    placedPart(r, boxPart(3.3, 3.7, 3), paint(QStringLiteral("#456C83"), 0.55), {-11, 2, 0});
    placedPart(r, modernCone(0.4, 0.4, 5), paint(QStringLiteral("#444950"), 0.55), {-11, -0.6f, 0},
               {0, 0, quarter});
    // The duct stands across the shaft around the screw's hub.
    placedPart(r, modernTorus(1.2, 0.3, 12, 6), paint(QStringLiteral("#777D83"), 0.55), {-13.5f, -0.6f, 0},
               {0, quarter, 0});
    specialScrew(r, -13.5, -0.6, 1.2, QStringLiteral("#777D83"));
    return root;
}

} // namespace tallix::PaperweightShipBuilders
