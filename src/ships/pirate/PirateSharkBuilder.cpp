// Shark Superb: the bow is a shark's head with teeth; the dorsal fin and the deckhouse come
// after the head's joint and hold still.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateShark() {
    constexpr float pi = std::numbers::pi_v<float>;
    constexpr float sides[] = {-1, 1};
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#7b8194", "#ced4d9", 29, 12, 8);
    pirateRig(r, {{-5, 16}, {5, 18}}, "#e6e0cc", "#65758d", false, 2, PirateEmblem::sharkSuperbSkull,
              std::nullopt);

    const std::size_t head = r.children().size();
    placedPart(r, GeometryBuilders::sphere(3.4, 28), paint("#9ba9b4", 0.55), {14, 4.3f, 0}, {},
               QVector3D(1.8f, 0.9f, 1.2f));
    // Each eye's disc lies just outside the stretched head, where it can be seen whole.
    pirateEyes(r, 15.677, 5.642, 3.802, false);
    placedPart(r, boxPart(8.5, 0.6, 1), paint("#aebcc1", 0.55), {21, 5.1f, 0});
    // Upper teeth point away from the keel line, lower teeth down.
    for (const float x : {18.0f, 20.0f, 22.0f, 24.0f}) {
        for (const float s : sides)
            placedPart(r, modernCone(0, 0.5, 1.8), paint("#e8e5d0", 0.55), {x, 5.1f, 1.1f * s},
                       {pi / 2 * s, 0, 0});
    }
    for (const float s : sides) {
        placedPart(r, boxPart(7, 0.5, 0.2), paint("#34404c", 0.55), {16, 3.5f, 3.5f * s});
        for (const float x : {14.0f, 16.0f, 18.0f})
            placedPart(r, modernCone(0, 0.7, 1.3), paint("#f7e9c6", 0.55), {x, 3.5f, 3.65f * s}, {0, 0, pi});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, head, {13, 4.3f, 0}),
                                  PaperweightShipAnimation::Part::figurehead);

    extrudedPart(r, path({{0, 5}, {3, 10}, {5, 5}}), 1.2, 0.7, paint("#8c9dab", 0.55));
    pirateCabin(r, -10, 8, "#a5b1b5", "#526879", 7);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
