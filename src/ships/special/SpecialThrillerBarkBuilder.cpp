// Thriller Bark: a round island fortress on an earthen base ringed by hoops, with a walled
// deck, a gothic chapel and its buttresses, four towers, a gatehouse at the bow, one square
// sail and three dark trees.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

std::shared_ptr<Material> own(const char* hex) {
    return paint(QString::fromLatin1(hex), 0.55);
}

} // namespace

std::unique_ptr<SceneNode> specialThrillerBark() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto stone = own("#423D53");
    const auto wall = own("#81758B");
    const auto earth = own("#66513E");

    placedPart(r, modernCone(14, 12, 5), earth, {0, -0.5f, 0});
    placedPart(r, modernCone(13.5, 13.5, 0.7), own("#485246"), {0, 2.3f, 0});
    placedPart(r, GeometryBuilders::tube(12.3, 13.4, 4, 32), stone, {0, 4.3f, 0});
    for (int i = 0; i < 16; ++i) {
        const double u = i * std::numbers::pi * 0.125;
        placedPart(r, boxPart(1.7, 1.2, 1.3), stone,
                   {float(12.8 * std::cos(u)), 6.7f, float(12.8 * std::sin(u))}, {0, float(-u), 0});
    }
    placedPart(r, boxPart(8, 8, 7), wall, {-1, 6.7f, 0});
    extrudedPart(r, path({{-5.5, 10.5}, {-1, 16}, {3.5, 10.5}}), 8, 0.18, own("#493257"))->name =
        QStringLiteral("thriller-bark-gothic-chapel");
    for (const float s : {-1.0f, 1.0f}) {
        for (const float x : {-3.5f, -1.0f, 1.5f}) {
            placedPart(r, boxPart(0.8, 3.1, 0.18), own("#D4AB74"), {x, 8.3f, 3.6f * s});
            placedPart(r, modernCone(0, 0.65, 1.1), own("#D4AB74"), {x, 10.35f, 3.6f * s});
            placedPart(r, boxPart(0.16, 3.5, 0.24), stone, {x, 8.4f, 3.72f * s});
        }
        SceneNode* buttress = extrudedPart(r, path({{5, 3}, {8, 9}, {8.8, 8.6}, {7, 3}}), 1.5, 0.7, stone);
        buttress->setPosition({buttress->position().x(), buttress->position().y(), 4.5f * s});
        for (const float x : {-9.0f, -4.0f, 1.0f, 6.0f, 10.0f})
            placedPart(r, boxPart(1.8, 1.1, 0.2), own("#22232B"), {x, -0.1f, 12.1f * s});
    }
    for (const float y : {-1.7f, -0.5f, 0.8f})
        placedPart(r, modernTorus(12.75, 0.14, 48, 6), own("#B18E68"), {0, y, 0}, {piFloat / 2, 0, 0});
    placedPart(r, boxPart(2.2, 5.5, 5.8), stone, {12.3f, 4.4f, 0});
    extrudedPart(r, path({{11, 7.2}, {12.3, 10.3}, {13.6, 7.2}}), 6, 0.15, stone);
    for (const float z : {-1.8f, -0.6f, 0.6f, 1.8f})
        placedPart(r, boxPart(0.22, 4.3, 0.22), own("#A98D62"), {13.5f, 4.4f, z});
    struct Tower {
        double x, z, height;
    };
    for (const Tower t : {Tower{-5, -3.5, 11}, Tower{-5, 3.5, 11}, Tower{3, -3, 15}, Tower{3, 3, 15}})
        specialTurret(r, t.x, 3, t.z, t.height, 1.8, wall, own("#493257"));
    placedPart(r, modernCone(0.42, 0.52, 21), own("#4B3C42"), {-7, 13.5f, 0});
    SceneNode* rig = specialRigNode(r, -7);
    auto cloth = own("#C1A7C6");
    cloth->doubleSided = true;
    SceneNode* sail = craftedSail(*rig, 0, 18, 10, 7, cloth, 1.3);
    sail->setPosition({sail->position().x(), sail->position().y(), 0});
    sail->setEulerAngles({sail->eulerAngles().x(), 0, sail->eulerAngles().z()});
    placedPart(*rig, boxPart(10.7, 0.4, 0.4), own("#4B3C42"), {0, 21.5f, 0});
    for (const float x : {-7.0f, 6.0f, 9.0f}) {
        placedPart(r, modernCone(0.25, 0.6, 6), stone, {x, 5, -5});
        placedPart(r, GeometryBuilders::sphere(1.8, 28), own("#3C5149"), {x, 8.3f, -5});
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
