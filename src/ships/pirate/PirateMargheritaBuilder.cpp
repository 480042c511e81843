// The pink one-master with a strawberry cake on the after deck and a golden ball at the bow.
#include "ships/pirate/PirateFigureParts.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateMargherita() {
    const float sides[] = {-1, 1};
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#cf6f7f", "#fff0cb", 29, 12, 7);
    pirateRig(r, {{1, 18}}, "#f3a3bc", "#f9e9d9", false, 2, PirateEmblem::jewelryMargheritaSkull,
              std::nullopt);
    placedPart(r, modernCone(5, 5, 3), paint("#e7a34c", 0.55), {-8, 7, 0});
    placedPart(r, modernCone(5.3, 5.3, 0.7), paint("#f5d26c", 0.55), {-8, 8.8f, 0});
    for (const float x : {-10.0f, -6.0f}) {
        for (const float s : sides) {
            placedPart(r, GeometryBuilders::sphere(1.5, 20), paint("#e84653", 0.55), {x, 10, 2.5f * s}, {},
                       QVector3D(1, 1.2f, 1));
            placedPart(r, modernCone(0, 1, 0.8), paint("#57944b", 0.55), {x, 11.7f, 2.5f * s});
        }
    }
    for (const float s : sides) {
        for (const float x : {-9.0f, -3.0f, 3.0f, 9.0f})
            placedPart(r, modernDisc(0.8, 12), paint("#fff2cf", 0.55), {x, 0.5f, 6.15f * s},
                       pirateOutward(s));
    }
    // A single sphere nodding about its own centre: it is tagged itself, with no pivot.
    PaperweightShipAnimation::tag(placedPart(r, GeometryBuilders::sphere(2.5, 28), paint("#f0c271", 0.55),
                                             {15, 4, 0}, {}, QVector3D(1.3f, 0.7f, 1)),
                                  PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
