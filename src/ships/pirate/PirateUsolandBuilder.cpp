// Usoland: a short ship with three round huts on deck, a crown of six spikes around the mast
// and a long-nosed head at the bow.
#include "ships/pirate/PirateCartoonEye.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateUsoland() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#a97d43", "#7f9c4a", 25, 11, 6);
    pirateRig(r, {{0, 17}}, "#f5e2b8", "#8dab57", false, 1, PirateEmblem::plainSkull, std::nullopt);
    for (const QPointF hut : {QPointF(-8, -2.5), QPointF(-8, 2.5), QPointF(-3, 0)}) {
        const float x = float(hut.x());
        const float z = float(hut.y());
        placedPart(r, modernCone(1.5, 1.7, 3), paint("#e2c68c", 0.55), {x, 7, z});
        placedPart(r, modernCone(0, 2.7, 2.2), paint("#b47a44", 0.55), {x, 9, z});
    }
    placedPart(r, modernCone(2, 2, 1.2), paint("#d6ba65", 0.55), {0, 19, 0});
    // Each angle from its index, so the sixth never drifts past 2π.
    constexpr double step = std::numbers::pi / 3;
    for (int k = 0; k * step < 2 * std::numbers::pi; ++k) {
        const double a = k * step;
        placedPart(r, modernCone(0, 0.7, 1.6), paint("#d6ba65", 0.55),
                   {float(1.7 * std::cos(a)), 20.1f, float(1.7 * std::sin(a))});
    }

    const std::size_t head = r.children().size();
    placedPart(r, GeometryBuilders::sphere(2.2, 28), paint("#d7aa7a", 0.55), {14, 6, 0}, {},
               QVector3D(1, 1, 1));
    placedPart(r, modernCone(0.55, 0.65, 5), paint("#d7aa7a", 0.55), {17, 6.8f, 0},
               {0, 0, float(-std::numbers::pi / 2)});
    pirateCartoonEyes(r, "usopp-bow-eye", {15.85f, 7.1f, 0.82f}, 0.6);
    PaperweightShipAnimation::tag(pirateJoint(r, head, {13, 5, 0}),
                                  PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
