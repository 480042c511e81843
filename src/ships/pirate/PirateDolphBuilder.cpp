// The brown two-master with a candle burning over its aft mast and a straw doll at the bow.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateDolph() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#7d6045", "#b49b64", 29, 10, 8);
    pirateRig(r, {{-4, 16}, {5, 13}}, "#343139", std::nullopt, false, 2, PirateEmblem::stripedSkull,
              std::nullopt);
    pirateCabin(r, -10, 8, "#69523b", "#c8ad67", 7);
    placedPart(r, modernCone(0.8, 0.8, 3), paint("#e9d5aa", 0.55), {-4, 23, 0});
    // The flame pulses on its own; it stays outside the doll's pivot.
    PaperweightShipAnimation::tag(placedPart(r, GeometryBuilders::sphere(0.6, 14), paint("#f4ad42", 0.55),
                                             {-4, 25, 0}, {}, QVector3D(0.7f, 1.6f, 0.7f)),
                                  PaperweightShipAnimation::Part::pulse);

    const std::size_t start = r.children().size();
    placedPart(r, GeometryBuilders::sphere(2.1, 28), paint("#cbb47c", 0.55), {15, 8, 0}, {},
               QVector3D(0.8f, 1.2f, 0.8f));
    placedPart(r, boxPart(1.4, 5, 1.5), paint("#cbb47c", 0.55), {15, 4.3f, 0});
    placedPart(r, boxPart(1.2, 0.9, 7), paint("#cbb47c", 0.55), {15, 5.8f, 0});
    placedPart(r, modernCone(0.15, 0.3, 5), paint("#6c7378", 0.55, 0.5), {15.4f, 10.8f, 0}, {0, 0, -0.35f});
    for (const float s : {-1.0f, 1.0f}) {
        for (const float a : {-0.65f, 0.65f})
            placedPart(r, boxPart(0.13, 0.9, 0.17, BoxChamfer::own(0.03)), paint("#443a31", 0.55),
                       {16.58f, 8.3f, 0.61f * s}, {a, 0, 0});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, start, {14, 4, 0}),
                                  PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
