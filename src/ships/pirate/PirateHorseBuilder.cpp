// Sleeping White Horse: a tall main mast, two shorter masts side by side aft (each rigged in
// a node of its own, offset across the deck), a gold stern crown and a white horse's head.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateHorse() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#cdd6cf", "#dfbd68", 29, 10, 9);
    pirateRig(r, {{4, 19}}, "#f6f0db", "#b6c8c2", false, 2, PirateEmblem::plainSkull, std::nullopt);
    for (const float k : {-1.0f, 1.0f}) {
        SceneNode* side = r.addChild(std::make_unique<SceneNode>());
        side->setPosition({0, 0, 3.2f * k});
        pirateRig(*side, {{-7, 15}}, "#f6f0db", "#b6c8c2", false, 1, PirateEmblem::plainSkull, std::nullopt);
    }
    pirateCabin(r, -10, 9, "#e9e5ce", "#7ea194", 7);
    placedPart(r, modernCone(3.3, 3.3, 2.2), paint("#dfbd68", 0.55), {-13, 12, 0});
    for (const float z : {-2.5f, 0.0f, 2.5f})
        placedPart(r, modernCone(0, 0.7, 2.3), paint("#dfbd68", 0.55), {-13, 14, z});

    const std::size_t horse = r.children().size();
    placedPart(r, GeometryBuilders::sphere(2, 28), paint("#f5efdc", 0.55), {15, 8, 0}, {},
               QVector3D(0.7f, 1.8f, 0.9f));
    placedPart(r, GeometryBuilders::sphere(2, 28), paint("#f5efdc", 0.55), {17, 11.2f, 0}, {},
               QVector3D(1.6f, 0.8f, 0.75f));
    pirateEyes(r, 17.2, 11.8, 1.4, false);
    // Both ears lean the same way.
    for (const float e : {-1.0f, 1.0f})
        placedPart(r, modernCone(0, 0.7, 2.3), paint("#f5efdc", 0.55), {15.7f, 13.5f, 0.9f * e},
                   {0, 0, 0.3f});
    for (const float y : {8.0f, 10.0f, 12.0f})
        placedPart(r, GeometryBuilders::sphere(0.9, 20), paint("#bdc7bb", 0.55), {13.8f, y, 0}, {},
                   QVector3D(0.7f, 1.0f, 1.6f));
    PaperweightShipAnimation::tag(pirateJoint(r, horse, {14.5f, 6, 0}),
                                  PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
