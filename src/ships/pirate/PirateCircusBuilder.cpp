// The circus ship and its blaster variant: a striped tent aft, and at the bow an elephant's
// head or a clown's.
#include "ships/pirate/PirateCartoonEye.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

const float sides[] = {-1, 1};

void elephantHead(SceneNode& r) {
    placedPart(r, GeometryBuilders::sphere(3.2, 28), paint("#93b4c4", 0.55), {14, 6, 0}, {},
               QVector3D(1, 1, 1));
    placedPart(r, modernCone(0.8, 1.2, 6), paint("#93b4c4", 0.55), {16, 3.5f, 0}, {0, 0, 0.25f});
    for (const float s : sides) {
        placedPart(r, GeometryBuilders::sphere(2.2, 28), paint("#93b4c4", 0.55), {12.8f, 6.6f, 3.2f * s}, {},
                   QVector3D(0.6f, 1.1f, 1));
        placedPart(r, modernCone(0, 0.7, 3.3), paint("#f7e9c6", 0.55), {17, 4.5f, 1.4f * s}, {0, 0, -1});
    }
}

void clownHead(SceneNode& r) {
    placedPart(r, GeometryBuilders::sphere(4, 28), paint("#f3dbc2", 0.55), {15, 7, 0}, {},
               QVector3D(1, 1, 1));
    placedPart(r, GeometryBuilders::sphere(1.4, 20), paint("#e93847", 0.55), {18.5f, 7.5f, 0}, {},
               QVector3D(1, 1, 1));
    for (const float s : sides) {
        placedPart(r, GeometryBuilders::sphere(1.8, 28), paint("#6cb2cf", 0.55), {14, 8, 3.3f * s}, {},
                   QVector3D(1, 1, 1));
        // Each bar leans with its side's sign, so the pair tilts opposite ways along x.
        placedPart(r, boxPart(9, 0.55, 0.7), paint("#e8e5d9", 0.55, 0.35), {14, 3, 4 * s}, {0, 0, 0.6f * s});
    }
    placedPart(r, modernCone(1.5, 3.6, 3), paint("#e94359", 0.55), {14, 12, 0});
    pirateCartoonEyes(r, QStringLiteral("buggy-clown-eye"), {18.4f, 8.5f, 1.35f}, 0.62);
    // Centred on its depth, then turned to face the bow, then placed: the outline's breadth
    // ends up across the ship.
    SceneNode* mouth =
        extrudedPart(r, path({{-1.8, 5.9}, {0, 5.3}, {1.8, 5.9}, {1.3, 4.7}, {0, 4.4}, {-1.3, 4.7}}), 0.12,
                     0.1, paint("#9b3448", 0.55));
    const QVector3D turned = mouth->eulerAngles();
    mouth->setEulerAngles({turned.x(), std::numbers::pi_v<float> / 2, turned.z()});
    mouth->setPosition({18.69f, 0, 0});
    placedPart(r, boxPart(0.15, 0.45, 2.2), paint("#f1ead4", 0.55), {18.83f, 5.2f, 0});
}

} // namespace

std::unique_ptr<SceneNode> pirateCircus(bool blaster) {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, blaster ? "#ab3f60" : "#ba4439", "#f1d06a", 29, 12, 8);
    pirateRig(r, {{1, 18}}, "#fff2da", "#e65158", false, 2, PirateEmblem::clownSkull, std::nullopt);
    // The tent is painted as a striped sail without an emblem, but lies less rough.
    placedPart(r, modernCone(0, 5, 7),
               pirateSailMaterial(pirateCanvas("#f5e8cf", "#d44450", std::nullopt), "#f5e8cf", 0.55),
               {-8, 11, 0});
    for (const float s : sides) {
        placedPart(r, boxPart(7, 4, 0.4), paint("#faf2d4", 0.55), {-8, 7, 3.8f * s});
        placedPart(r, boxPart(1.2, 4, 0.5), paint("#e34950", 0.55), {-8, 7, 4.1f * s});
    }

    const std::size_t start = r.children().size();
    if (blaster)
        clownHead(r);
    else
        elephantHead(r);
    PaperweightShipAnimation::tag(pirateJoint(r, start, {13, 5, 0}),
                                  PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
