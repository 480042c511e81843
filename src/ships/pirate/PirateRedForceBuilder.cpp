// The red three-master with a dragon's head on a long curved neck at the bow.
#include "ships/pirate/PirateFigureParts.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateRedForce() {
    constexpr float pi = std::numbers::pi_v<float>;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#7f302d", "#caa55d", 30, 10, 10);
    pirateBelt(r, 30, 10, 10, 0.5, 0.72, "#3d3432");
    pirateRig(r, {{-8, 17}, {0, 21}, {8, 17}}, "#eadcc1", "#a83a3b", false, 2, PirateEmblem::clawMarkSkull,
              std::nullopt);
    pirateCabin(r, -11, 10, "#b74e3c", "#d2aa5c", 7.5);

    const std::size_t start = r.children().size();
    QPainterPath neck;
    neck.moveTo(11.7, 2.5);
    neck.cubicTo(18, 2, 13.5, 7, 16.5, 9);
    neck.cubicTo(17, 11.1, 16.7, 11.7, 19, 11.6);
    neck.lineTo(19.3, 9.4);
    neck.cubicTo(16.3, 9, 19, 2.6, 12, 4);
    neck.closeSubpath();
    extrudedPart(r, neck, 2.6, 0.32, paint("#ab3c2f", 0.55));
    placedPart(r, GeometryBuilders::sphere(1.75, 20), paint("#b34931", 0.55), {19, 11, 0}, {},
               QVector3D(1.55f, 0.74f, 0.85f));
    placedPart(r, GeometryBuilders::sphere(1.25, 20), paint("#8b3029", 0.55), {21, 10.5f, 0}, {},
               QVector3D(1.2f, 0.55f, 0.9f));
    for (const float s : {-1.0f, 1.0f}) {
        extrudedPart(r, pirateCurlOutline({17.4, 12.5}, 1.05), 0.35, 0.08, paint("#d0a45f", 0.55))
            ->setPosition({0, 0, 1.1f * s});
        placedPart(r, modernDisc(0.4, 16), paint("#e4c15b", 0.55), {19.3f, 11.6f, 1.32f * s},
                   pirateOutward(s));
        placedPart(r, modernDisc(0.17, 12), paint("#202a2b", 0.55), {19.4f, 11.6f, 1.36f * s},
                   pirateOutward(s));
        // Hanging from the upper jaw, apex down.
        for (const float x : {19.0f, 20.0f, 21.0f})
            placedPart(r, modernCone(0, 0.7, 0.85), paint("#e9dfc6", 0.55), {x, 9.9f, 0.7f * s}, {0, 0, pi});
        extrudedPart(
            r,
            path({{13, 4}, {12.6, 8}, {14.2, 7.2}, {13.7, 10.2}, {15.8, 9.1}, {15, 12}, {17, 10}, {16, 5}}),
            0.45, 0.14, paint("#bd8e49", 0.55))
            ->setPosition({0, 0, 1.45f * s});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, start, {14, 4, 0}),
                                  PaperweightShipAnimation::Part::figurehead);

    pirateCannons(r, 4, 2.5, 30, 10, 10, "#b79357");
    return root;
}

} // namespace tallix::PaperweightShipBuilders
