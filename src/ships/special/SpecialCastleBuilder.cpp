// The castle ship: a sandstone keep with four corner towers, a battlemented walkway and an
// upper keep on a dark blue hull, shields along its strakes and the flag on a short pole.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialNostraCastello() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto stone = paint(QStringLiteral("#C9B48C"), 0.55);
    const auto slate = paint(QStringLiteral("#4A6B77"), 0.55);

    specialHull(r, QStringLiteral("#425D75"), 13, 28, QStringLiteral("#D3B266"));
    placedPart(r, boxPart(18, 6, 11), stone, {-2, 8.5f, 0});
    for (const double x : {-10.0, 7.0}) {
        for (const double z : {-4.7, 4.7})
            specialTurret(r, x, 5, z, 10, 2.2, stone, slate);
    }
    placedPart(r, boxPart(7, 4, 8), stone, {-2, 13.5f, 0});
    placedPart(r, boxPart(8, 1, 9), slate, {-2, 16, 0});
    placedPart(r, boxPart(17, 0.45, 11.6), stone, {-2, 11.7f, 0});
    specialRailing(r, -2, 11.7, 5.8, 17, stone);
    for (int k = 0; k < 9; ++k) {
        const auto x = float(-10 + 2 * k);
        placedPart(r, boxPart(1, 1.4, 0.8), stone, {x, 12, -5.6f});
        placedPart(r, boxPart(1, 1.4, 0.8), stone, {x, 12, 5.6f});
    }
    placedPart(r, boxPart(0.5, 3.8, 3.8), paint(QStringLiteral("#273446"), 0.55), {7.3f, 7.7f, 0});
    for (const float z : {-1.6f, -0.8f, 0.0f, 0.8f, 1.6f})
        placedPart(r, boxPart(0.6, 3.5, 0.15), slate, {7.7f, 7.7f, z});
    for (const float s : {-1.0f, 1.0f}) {
        placedPart(r, boxPart(24, 2.4, 1.6), paint(QStringLiteral("#252B2C"), 0.55), {-1, 0.8f, 6.8f * s});
        for (const double x : modernRow(-10, 9, 3.2)) {
            placedPart(r, modernDisc(1, 10), paint(QStringLiteral("#8F8E7D"), 0.55),
                       {float(x), 0.8f, 7.7f * s}, {0, s > 0 ? 0 : std::numbers::pi_v<float>, 0});
        }
        for (const float x : {-6.0f, -2.0f, 2.0f})
            placedPart(r, boxPart(1, 2, 0.2), paint(QStringLiteral("#243141"), 0.55), {x, 9, 5.6f * s});
    }
    placedPart(r, modernCone(0.42, 0.52, 4), paint(QStringLiteral("#73664C"), 0.55), {-2, 18, 0});
    PaperweightShipAnimation::tag(
        placedPart(r, GeometryBuilders::plane(3.2, 1.7), textured(pirateFlag(), 0.55), {-0.4f, 19.2f, 0}),
        PaperweightShipAnimation::Part::flag);
    specialScrew(r, -14, -0.7, 1.7, QStringLiteral("#C2A461"));
    return root;
}

} // namespace tallix::PaperweightShipBuilders
