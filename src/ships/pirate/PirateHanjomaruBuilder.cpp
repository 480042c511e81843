// Hanjomaru: a purple hull, two stacked deckhouses and a horned demon mask at the bow.
#include "ships/pirate/PirateCartoonEye.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateHanjomaru() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#6e4a86", "#bd9663", 29, 12, 9);
    pirateRig(r, {{0, 19}}, "#efe0c7", "#795099", false, 2, PirateEmblem::hanjomaruSkull, std::nullopt);
    pirateCabin(r, -10, 9, "#ba6b54", "#4e5368", 8);
    pirateCabin(r, -10, 13, "#d3b490", "#4e5368", 5);

    const std::size_t mask = r.children().size();
    placedPart(r, GeometryBuilders::sphere(3.2, 28), paint("#bd594b", 0.55), {15, 7, 0}, {},
               QVector3D(0.75f, 1.2f, 1.0f));
    pirateCartoonEyes(r, "hannya-mask-eye", {17.15f, 8.1f, 1.15f}, 0.55);
    // The horns tilt with their side's sign.
    for (const float s : {-1.0f, 1.0f}) {
        placedPart(r, modernCone(0, 0.7, 3.5), paint("#f7e9c6", 0.55), {15, 11, 1.8f * s}, {0, 0, 0.25f * s});
        for (int i = 0; i < 4; ++i)
            placedPart(r, GeometryBuilders::sphere(0.75, 20), paint("#f3dfab", 0.55),
                       {12, 6.0f + float(i), 3.7f * s}, {}, QVector3D(1, 1, 1));
        extrudedPart(r, path({{10, 5}, {13, 9}, {9, 8}, {7, 6}}), 0.5, 0.7, paint("#cdb07b", 0.55))
            ->setPosition({0, 0, 4.2f * s});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, mask, {13, 5, 0}),
                                  PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
