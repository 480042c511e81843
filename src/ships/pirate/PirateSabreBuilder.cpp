// Dreadnaught Sabre: a long grey warship with six guns a side, gold bands and two bow
// blades. Nothing of its own moves.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateSabre() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#4f4f63", "#d1b957", 34, 12, 12);
    pirateRig(r, {{-10, 15}, {-2, 20}, {7, 17}}, "#e4dbc1", std::nullopt, false, 2,
              PirateEmblem::dreadnaughtSabreSkull, std::nullopt);
    pirateCabin(r, -12, 12, "#53566c", "#b49a57", 7);
    pirateCabin(r, -12, 16, "#e2d6b7", "#a88b4a", 5);
    pirateCannons(r, 6, 2.5, 34, 12, 12, "#b79357");
    // The bands are straight, so they stand off the curved hull towards their ends.
    for (const float s : {-1.0f, 1.0f}) {
        placedPart(r, boxPart(25, 1, 0.3), paint("#ccb14e", 0.55), {-1, -0.8f, 6.1f * s});
        extrudedPart(r, path({{13, 6}, {18, 12}, {17, 5}}), 0.8, 0.7, paint("#dadacb", 0.55))
            ->setPosition({0, 0, 1.8f * s});
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
