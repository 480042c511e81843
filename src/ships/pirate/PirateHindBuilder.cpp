// The long blue two-master with six guns a side and a red banner waving from the main mast.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateHind() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#447388", "#e7e4cb", 32, 11, 10);
    pirateRig(r, {{-7, 16}, {3, 19}}, "#dddcc8", std::nullopt, false, 2, PirateEmblem::crossedBones,
              std::nullopt);
    pirateCabin(r, -11, 10, "#eee9d5", "#4a7a8c", 7);
    pirateCannons(r, 6, 2.5, 32, 11, 10, "#b79357");

    // The banner swings about the main mast, its cross on the +z face only.
    const std::size_t start = r.children().size();
    placedPart(r, boxPart(5, 3.2, 0.25), paint("#a63d3e", 0.55), {5.2f, 23, 0});
    for (const float a : {-0.6f, 0.6f})
        placedPart(r, boxPart(3, 0.25, 0.3), paint("#efeadc", 0.55), {5.2f, 23, 0.2f}, {0, 0, a});
    PaperweightShipAnimation::tag(pirateJoint(r, start, {3, 23, 0}), PaperweightShipAnimation::Part::flag);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
