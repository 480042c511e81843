// Going Luffy-senpai: a red ship with two figureheads that move, a straw-hatted face at the
// bow and an antlered head in a pink hat at the stern, looking aft.
#include "ships/pirate/PirateCartoonEye.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateLuffy() {
    using Motion = PaperweightShipAnimation::Part;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#b54c38", "#efd16e", 29, 11, 8);
    pirateRig(r, {{-4, 18}, {6, 14}}, "#b63842", std::nullopt, true, 2, PirateEmblem::plainSkull,
              std::nullopt);
    pirateCabin(r, -10, 8, "#e6cba0", "#d1463a", 7);

    const std::size_t bow = r.children().size();
    placedPart(r, GeometryBuilders::sphere(2.4, 28), paint("#f1c9a1", 0.55), {16, 8, 0}, {},
               QVector3D(0.9f, 1.2f, 1.0f));
    placedPart(r, modernCone(2.6, 2.8, 1.4), paint("#edc95d", 0.55), {16, 10.7f, 0});
    placedPart(r, modernCone(3.7, 3.7, 0.35), paint("#edc95d", 0.55), {16, 10.2f, 0});
    placedPart(r, modernCone(2.7, 2.7, 0.45), paint("#ce433d", 0.55), {16, 10.1f, 0});
    placedPart(r, boxPart(2.7, 4, 3.2), paint("#d94636", 0.55), {14.6f, 4.4f, 0});
    pirateCartoonEyes(r, "luffy-bow-eye", {17.85f, 8.5f, 0.88f}, 0.48);
    PaperweightShipAnimation::tag(pirateJoint(r, bow, {14.6f, 5, 0}), Motion::figurehead);

    const std::size_t stern = r.children().size();
    placedPart(r, GeometryBuilders::sphere(2.1, 28), paint("#c18f65", 0.55), {-15, 8, 0}, {},
               QVector3D(1, 1, 1));
    placedPart(r, modernCone(2.3, 2.3, 1.8), paint("#d55c84", 0.55), {-15, 10, 0});
    // The antlers tilt with their side's sign.
    for (const float a : {-1.0f, 1.0f}) {
        placedPart(r, modernCone(0.25, 0.4, 4), paint("#886547", 0.55), {-15, 11, 3 * a}, {0, 0, 0.5f * a});
        placedPart(r, modernCone(0.2, 0.25, 2), paint("#886547", 0.55), {-15, 12, 4 * a}, {0, 0, -0.6f * a});
    }
    placedPart(r, boxPart(0.2, 0.3, 1.4), paint("#f9efda", 0.55), {-17.35f, 10, 0});
    placedPart(r, boxPart(0.2, 1.4, 0.3), paint("#f9efda", 0.55), {-17.35f, 10, 0});
    pirateCartoonEyes(r, "chopper-stern-eye", {-16.8f, 8.45f, 0.74f}, 0.4, true);
    placedPart(r, GeometryBuilders::sphere(0.32, 14), paint("#477c9c", 0.55), {-17.2f, 7.9f, 0}, {},
               QVector3D(0.7f, 0.7f, 1.0f));
    PaperweightShipAnimation::tag(pirateJoint(r, stern, {-15, 7, 0}), Motion::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
