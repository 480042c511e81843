// The white three-master with the whale's head at the bow.
#include "ships/pirate/PirateFigureParts.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <algorithm>
#include <cmath>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateMoby() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#ece8d4", "#e8e1c7", 31, 12, 9);
    pirateBelt(r, 31, 12, 9, 0.08, 0.38, "#547d96");
    pirateBelt(r, 31, 12, 9, 0.75, 0.92, "#353c43");
    pirateRig(r, {{-8, 17}, {0, 20}, {8, 17}}, "#f4ead2", std::nullopt, false, 3, std::nullopt, 9.1);

    const std::size_t start = r.children().size();
    placedPart(r, GeometryBuilders::sphere(3.2, 28), paint("#f0edda", 0.55), {13.5f, 2.9f, 0}, {},
               QVector3D(1.95f, 0.87f, 1.6f));
    for (const float s : {-1.0f, 1.0f}) {
        placedPart(r, modernDisc(0.34, 16), paint("#344954", 0.55), {16.1f, 4.5f, 4.15f * s},
                   pirateOutward(s));
        // Each groove follows the head's outline: out farthest at its middle, x = 13.5.
        for (int k = 0; k < 10; ++k) {
            const double x = k * 0.85 + 10;
            const double e = (x - 13.5) / 6.24;
            const double z = s * std::sqrt(std::max(1 - e * e, 0.05)) * 4.9;
            cable(r, {{float(x), 0.8f, float(0.87 * z)}, {float(x), 3.6f, float(z)}}, 0.07,
                  paint("#657d88", 0.88));
        }
        cable(r, {{10.2f, 4.1f, 4.8f * s}, {17.9f, 3.6f, 3.8f * s}}, 0.085, paint("#526a77", 0.88));
    }
    PaperweightShipAnimation::tag(pirateJoint(r, start, {12, 3, 0}),
                                  PaperweightShipAnimation::Part::figurehead);

    pirateCabin(r, -11, 9, "#e8e7d3", "#4f7893", 7);
    pirateCabin(r, -11.2, 12.6, "#e8e7d3", "#4f7893", 4.8);
    pirateCannons(r, 5, 2.5, 31, 12, 9, "#e1dcc7");
    return root;
}

} // namespace tallix::PaperweightShipBuilders
