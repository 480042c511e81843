// Yonta Maria: a long dark-blue galleon with seven guns a side, gold bands, a bowsprit and
// a golden winged figure at the bow.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateMaria() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#3f5a6c", "#e5c977", 36, 12, 11);
    pirateRig(r, {{-10, 16}, {0, 21}, {10, 17}}, "#e9e0c8", "#4e798d", false, 2, PirateEmblem::plainSkull,
              std::nullopt);
    pirateCabin(r, -13, 11, "#d5cead", "#477085", 7);
    pirateCabin(r, -13, 15, "#d5cead", "#477085", 5);
    pirateCannons(r, 7, 2.5, 36, 12, 11, "#b79357");
    // Straight bands on a curved hull: they stand off it towards the bow.
    for (const float s : {-1.0f, 1.0f})
        placedPart(r, boxPart(31, 0.7, 0.2), paint("#e3c16c", 0.55), {0, -1, 6.1f * s});
    placedPart(r, modernCone(0.3, 0.4, 8), paint("#bc9c58", 0.55), {19, 8, 0}, {0, 0, -1.1f});

    const std::size_t figure = r.children().size();
    placedPart(r, GeometryBuilders::sphere(1.2, 20), paint("#e4c783", 0.55), {18.5f, 10.5f, 0}, {},
               QVector3D(1, 1, 1));
    placedPart(r, modernCone(0.8, 1.3, 4), paint("#e4c783", 0.55), {17, 7.5f, 0}, {0, 0, -0.4f});
    for (const float w : {-1.0f, 1.0f}) {
        SceneNode* wing =
            extrudedPart(r, path({{15, 8}, {15, 13}, {20, 15}, {18, 10}}), 0.45, 0.7, paint("#e4c783", 0.55));
        wing->setPosition({0, 0, 2.4f * w});
        wing->setEulerAngles({0.5f * w, 0, 0});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, figure, {16, 6, 0}),
                                  PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
