// Stay Tune: a brass horn at the bow that pulses, a gold note on each side.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateTune() {
    constexpr float pi = std::numbers::pi_v<float>;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#62483e", "#e4b966", 29, 11, 7);
    pirateRig(r, {{-6, 17}, {4, 19}}, "#ece6ce", "#6e5e72", false, 2, PirateEmblem::hookedSkull,
              std::nullopt);
    pirateCabin(r, -10, 8, "#d2af72", "#a14c59", 7);

    // The bell opens forward; the mouthpiece's narrow end points aft.
    const std::size_t horn = r.children().size();
    placedPart(r, modernCone(2.8, 0.9, 6), paint("#d9b05e", 0.55, 0.25), {16, 7, 0}, {0, 0, -pi / 2});
    placedPart(r, modernDisc(2.35, 24), paint("#544735", 0.55), {19.05f, 7, 0}, {0, pi / 2, 0});
    placedPart(r, modernTorus(2.7, 0.18, 28, 8), paint("#e5bf6a", 0.55, 0.4), {19.12f, 7, 0}, {0, pi / 2, 0});
    placedPart(r, modernCone(0.35, 0.75, 1.7), paint("#bb9550", 0.55, 0.3), {14, 7, 0}, {0, 0, pi / 2});
    PaperweightShipAnimation::tag(pirateJoint(r, horn, {16, 7, 0}), PaperweightShipAnimation::Part::pulse);

    // The notes stay put; their rings stand a little off the hull side.
    for (const float s : {-1.0f, 1.0f}) {
        placedPart(r, modernTorus(1.5, 0.35, 16, 6), paint("#d9b05e", 0.55), {-8, 4, 5.7f * s});
        placedPart(r, boxPart(0.5, 4.5, 0.5), paint("#d9b05e", 0.55), {-6.5f, 6, 5.7f * s});
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
