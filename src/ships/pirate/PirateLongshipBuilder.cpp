// The two longships: an open plank hull with carved posts, shields and oars along both
// sides. Naglfar carries a deckhouse and a crested dragon head, Great Eirik a small horned
// beast head.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateLongship(bool naglfar) {
    using Motion = PaperweightShipAnimation::Part;
    constexpr float pi = std::numbers::pi_v<float>;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    craftedHull(r, 31, 9, 3.4, -3, 5.2, naglfar ? "#795839" : "#8d5138", "#c8a06b");
    extrudedPart(r, path({{-16, 2}, {-17, 8}, {-15.4, 9}, {-14.8, 5}, {-13, 3.8}}), 1.7, 0.24,
                 paint("#a87743", 0.55));
    extrudedPart(r, path({{13, 3}, {15, 5}, {16.1, 11}, {17.6, 12}, {18.1, 10.5}, {17, 7}, {16, 2}}), 2, 0.24,
                 paint("#a87743", 0.55));
    pirateRig(r, naglfar ? QList<PirateMast>{{-5, 18}, {6, 15}} : QList<PirateMast>{{0, 20}}, "#f3e0bb",
              naglfar ? "#9d4b3a" : "#ad3540", false, 1, PirateEmblem::hornedSkull, std::nullopt);

    // Each oar is a moving part of its own; the shields and bosses face away from the keel.
    constexpr float stations[] = {-11, -7, -3, 1, 5, 9};
    for (const float s : {-1.0f, 1.0f}) {
        const QVector3D outward(0, s < 0 ? pi : 0, 0);
        for (int j = 0; j < 6; ++j) {
            const float x = stations[j];
            placedPart(r, modernDisc(1.55, 14), paint(j % 2 == 0 ? "#b7453d" : "#dcb95f", 0.55),
                       {x, 3.3f, 4.8f * s}, outward);
            placedPart(r, modernDisc(0.45, 10), paint("#c2bda4", 0.55, 0.25), {x, 3.3f, 4.85f * s}, outward);
            const std::size_t oar = r.children().size();
            placedPart(r, modernCone(0.2, 0.25, 10), paint("#6b4b32", 0.55), {x, 0.5f, 7 * s},
                       {1.05f * s, 0, 0});
            PaperweightShipAnimation::tag(pirateJoint(r, oar, {x, 3, 4.5f * s}), Motion::oar);
        }
    }

    std::size_t head = 0;
    QVector3D pivot;
    if (naglfar) {
        pirateCabin(r, -9, 9, "#886c49", "#b49c61", 8);
        head = r.children().size();
        for (int i = -3; i <= 3; ++i) {
            SceneNode* plate = extrudedPart(r, path({{15, 6}, {14.6, 10.3}, {16, 13}, {17, 9.8}, {16.2, 6}}),
                                            0.6, 0.18, paint(i % 2 != 0 ? "#e2bd79" : "#c9a060", 0.55));
            plate->setPosition({0, 0, 0.9f * float(i)});
            plate->setEulerAngles({0.16f * float(i), 0, 0});
        }
        placedPart(r, GeometryBuilders::sphere(2.4, 28), paint("#e8ddbf", 0.55), {17.5f, 9, 0}, {},
                   QVector3D(0.7f, 1.3f, 1.0f));
        for (const float c : {-1.0f, 1.0f})
            placedPart(r, modernCone(0, 0.7, 5), paint("#f7e9c6", 0.55), {17.5f, 11.5f, 2.4f * c},
                       {0, 0, 0.8f * c});
        pirateEyes(r, 18, 9.6, 2, false);
        pivot = {16, 7, 0};
    } else {
        head = r.children().size();
        placedPart(r, GeometryBuilders::sphere(1.8, 28), paint("#b88449", 0.55), {17, 12, 0}, {},
                   QVector3D(1.5f, 0.8f, 0.8f));
        pirateEyes(r, 17.5, 12.5, 1.1, false);
        placedPart(r, modernCone(0, 0.7, 2.5), paint("#f7e9c6", 0.55), {15.5f, 14, 0}, {0, 0, -0.5f});
        pivot = {16, 11, 0};
    }
    PaperweightShipAnimation::tag(pirateJoint(r, head, pivot), Motion::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
