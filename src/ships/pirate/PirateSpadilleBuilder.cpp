// Piece of Spadille: a pale long-snouted head at the bow and, as a second moving part, the
// crest of five flames above it, which pulses.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateSpadille() {
    using Motion = PaperweightShipAnimation::Part;
    constexpr float pi = std::numbers::pi_v<float>;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#71513c", "#d8a95d", 25, 9, 7);
    pirateRig(r, {{0, 18}}, "#e8d6b7", "#b27a46", false, 1, PirateEmblem::spade, std::nullopt);
    pirateCabin(r, -8, 7, "#d1ad76", "#87523b", 5);

    const std::size_t head = r.children().size();
    placedPart(r, GeometryBuilders::sphere(2.1, 28), paint("#e8dfc7", 0.55), {14, 7, 0}, {},
               QVector3D(0.75f, 1.2f, 0.9f));
    placedPart(r, GeometryBuilders::sphere(1.8, 28), paint("#e8dfc7", 0.55), {16, 6, 0}, {},
               QVector3D(1.5f, 0.7f, 0.7f));
    for (const float s : {-1.0f, 1.0f}) {
        placedPart(r, modernDisc(0.8, 12), paint("#302c2c", 0.55), {14.7f, 7.5f, 1.7f * s},
                   {0, s < 0 ? pi : 0, 0});
        for (int j = 0; j < 4; ++j)
            placedPart(r, modernTorus(0.55, 0.16, 10, 5), paint("#535b60", 0.55, 0.4),
                       {11.2f + float(j), 4 + 0.5f * float(j), 2.4f * s});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, head, {13, 5, 0}), Motion::figurehead);

    // The odd flames stand a unit taller than the even ones.
    const std::size_t flames = r.children().size();
    for (int i = 0; i < 5; ++i) {
        const double d = 0.9 * i + 12;
        extrudedPart(r, path({{d - 1, 8}, {d - 0.5, 12.5 + (i % 2 != 0 ? 1 : 0)}, {d + 0.6, 10}, {d + 1, 8}}),
                     1, 0.7, paint(i % 2 == 0 ? "#ef7736" : "#f2ba49", 0.55));
    }
    PaperweightShipAnimation::tag(pirateJoint(r, flames, {14, 10, 0}), Motion::pulse);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
