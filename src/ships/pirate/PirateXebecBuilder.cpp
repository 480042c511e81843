// The long near-black three-master with a pale horned skull at the bow.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateXebec() {
    const float sides[] = {-1, 1};
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#30272c", "#b59751", 34, 11, 11);
    pirateRig(r, {{-10, 16}, {-2, 19}, {7, 17}}, "#7f2d32", "#30272c", false, 2, PirateEmblem::threeSkulls,
              std::nullopt);
    pirateCabin(r, -12, 11, "#352e38", "#9c3c43", 7);

    const std::size_t start = r.children().size();
    placedPart(r, GeometryBuilders::sphere(3.1, 28), paint("#d1c4a4", 0.55), {18, 7, 0}, {},
               QVector3D(1.1f, 1.2f, 1));
    for (const float s : sides) {
        SceneNode* eye = r.addChild(std::make_unique<SceneNode>());
        eye->setPosition({20.87f, 7.8f, 1.17f * s});
        eye->name = s < 0 ? QStringLiteral("xebec-skull-eye-left") : QStringLiteral("xebec-skull-eye-right");
        placedPart(*eye, GeometryBuilders::sphere(0.92, 20), paint("#27272a", 0.55), {}, {},
                   QVector3D(0.26f, 1.05f, 0.72f));
    }
    // Each horn leans with its side's sign, so the pair tilts opposite ways along x.
    for (const float s : sides)
        placedPart(r, modernCone(0, 0.7, 3.5), paint("#f7e9c6", 0.55), {16.3f, 10.5f, 2 * s},
                   {0, 0, 0.5f * s});
    placedPart(r, boxPart(1.3, 0.8, 3.8), paint("#d1c4a4", 0.55), {20.2f, 4.3f, 0});
    for (const float z : {-1.3f, -0.43f, 0.43f, 1.3f})
        placedPart(r, boxPart(0.9, 1.65, 0.66), paint("#d1c4a4", 0.55), {20.8f, 4.7f, z});
    PaperweightShipAnimation::tag(pirateJoint(r, start, {16, 5, 0}),
                                  PaperweightShipAnimation::Part::figurehead);

    pirateCannons(r, 6, 2.5, 34, 11, 11, "#b79357");
    return root;
}

} // namespace tallix::PaperweightShipBuilders
