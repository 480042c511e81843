// Noah: a giant ark whose planked hall with its vaulted roof, ribs, bands and four rows of
// windows fills the hull, a wooden ring at the bow and a swinging towing chain on each side.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialNoah() {
    constexpr float quarter = std::numbers::pi_v<float> / 2;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    specialHull(r, QStringLiteral("#77543A"), 15, 33, QStringLiteral("#C09C68"));
    const auto hallWood = plankedWood(QStringLiteral("#856244"));
    const auto roofWood = plankedWood(QStringLiteral("#5C514B"));

    placedPart(r, boxPart(27, 11, 13), hallWood, {-1, 9.5f, 0});
    QPainterPath roof;
    roof.moveTo(-15, 15);
    roof.cubicTo(-13, 23, 11, 23, 13, 15);
    roof.closeSubpath();
    extrudedPart(r, roof, 14, 0.4, roofWood);
    for (int k = 0; k < 9; ++k) {
        for (const float s : {-1.0f, 1.0f}) {
            placedPart(r, boxPart(0.42, 11.5, 0.38), paint(QStringLiteral("#B28F5E"), 0.55),
                       {float(-13 + 3 * k), 9.7f, 6.9f * s});
        }
    }
    for (const float y : {6.8f, 9.4f, 12.0f, 14.7f})
        placedPart(r, boxPart(27.3, 0.28, 13.7), paint(QStringLiteral("#B28F5E"), 0.55), {-1, y, 0});
    placedPart(r, modernTorus(2.5, 0.8, 14, 6), hallWood, {16.2f, 5.3f, 0}, {0, quarter, 0});
    for (const float s : {-1.0f, 1.0f}) {
        for (int k = 0; k < 8; ++k) {
            const auto x = float(-11 + 3 * k);
            for (const float y : {5.5f, 8.1f, 10.7f, 13.3f}) {
                placedPart(r, boxPart(1.2, 1.6, 0.2), paint(QStringLiteral("#2B302E"), 0.55),
                           {x, y, 6.7f * s});
                placedPart(r, boxPart(0.15, 1.6, 0.25), paint(QStringLiteral("#B18D5E"), 0.55),
                           {x, y, 6.8f * s});
            }
            placedPart(r, boxPart(0.3, 10, 0.3), paint(QStringLiteral("#B18D5E"), 0.55),
                       {x + 1.3f, 9.5f, 6.8f * s});
        }
        const auto chain = qsizetype(r.children().size());
        for (int k = 0; k < 5; ++k) {
            placedPart(r, modernTorus(0.85, 0.22, 10, 6), paint(QStringLiteral("#575E60"), 0.55, 0.5),
                       {15 + 1.1f * float(k), 4 - 0.5f * float(k), 5 * s}, {0, k % 2 ? quarter : 0, 0});
        }
        PaperweightShipAnimation::tag(
            specialMovingPart(r, chain, {15, 4, 5 * s}, QStringLiteral("bow-towing-chain")),
            PaperweightShipAnimation::Part::serpent);
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
