// The dark red two-master with a bone-white skull at the bow and ivory spikes along its sides.
#include "ships/pirate/PirateFigureParts.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> piratePunk() {
    constexpr float pi = std::numbers::pi_v<float>;
    const float sides[] = {-1, 1};
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#7a2b36", "#d6b969", 29, 11, 9);
    pirateRig(r, {{-5, 19}, {5, 15}}, "#ddd3bc", "#6b3139", false, 2, PirateEmblem::bandanaSkull,
              std::nullopt);

    const std::size_t start = r.children().size();
    placedPart(r, GeometryBuilders::sphere(3.5, 28), paint("#e8dfc4", 0.55), {16, 7, 0}, {},
               QVector3D(1.7f, 0.85f, 0.9f));
    for (const float s : sides) {
        placedPart(r, modernDisc(1.15, 20), paint("#2b2929", 0.55), {15.5f, 8.2f, 2.9f * s},
                   pirateOutward(s));
        placedPart(r, modernDisc(0.55, 16), paint("#2b2929", 0.55), {19.8f, 6.9f, 1.9f * s},
                   pirateOutward(s));
    }
    extrudedPart(r, path({{13.5, 4.6}, {20, 4.7}, {20.7, 4.1}, {17.8, 3.5}, {13.5, 3.9}}), 4.1, 0.23,
                 paint("#e8dfc4", 0.55));
    for (const float x : {15.0f, 17.0f, 19.0f}) {
        for (const float s : sides)
            placedPart(r, modernCone(0, 0.7, 1.6), paint("#f7e9c6", 0.55), {x, 4.6f, 2 * s}, {0, 0, pi});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, start, {13, 5, 0}),
                                  PaperweightShipAnimation::Part::figurehead);

    // Fixed to the hull; each leans with its side's sign, so a pair tilts opposite ways along x.
    for (const float x : {-11.0f, -7.0f, -3.0f, 1.0f, 5.0f, 9.0f}) {
        for (const float s : sides)
            placedPart(r, modernCone(0, 0.7, 3), paint("#f7e9c6", 0.55), {x, 6, 5.6f * s}, {0, 0, 0.6f * s});
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
