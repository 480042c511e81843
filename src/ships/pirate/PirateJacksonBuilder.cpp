// The dark red two-master with the spotted dome aft and a golden horned figurehead.
#include "ships/pirate/PirateFigureParts.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateJackson() {
    const float sides[] = {-1, 1};
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#8e302d", "#d6b461", 31, 10, 10);
    pirateBelt(r, 31, 10, 10, 0.65, 0.84, "#c5a05a");
    pirateRig(r, {{-2, 21}, {8, 17}}, "#e9d5b6", "#a72f37", false, 2, PirateEmblem::inkCrescentSkull,
              std::nullopt);
    pirateCabin(r, -11, 8.9, "#ead7ae", "#9b3d32", 7.5);
    placedPart(r, GeometryBuilders::sphere(3.1, 28), paint("#eee9d3", 0.55), {-9.5f, 13, 0}, {},
               QVector3D(1, 1.3f, 0.92f));
    for (const float s : sides) {
        for (const QPointF spot : {QPointF(-10.7, 13.8), QPointF(-8.8, 11.9), QPointF(-9, 15.6)})
            placedPart(r, modernDisc(0.45, 16), paint("#a24238", 0.55),
                       {float(spot.x()), float(spot.y()), 2.68f * s}, pirateOutward(s));
    }

    // The dome stays fixed; the figurehead starts here.
    const std::size_t start = r.children().size();
    QPainterPath prow;
    prow.moveTo(12, 3);
    prow.cubicTo(18, 2.5, 14.3, 6, 17, 8);
    prow.lineTo(18.2, 8.7);
    prow.cubicTo(17, 3, 18, 3, 12, 4.2);
    prow.closeSubpath();
    extrudedPart(r, prow, 2.3, 0.35, paint("#d7ad58", 0.55));
    placedPart(r, GeometryBuilders::sphere(1.25, 20), paint("#e4bf72", 0.55), {17, 9.2f, 0}, {},
               QVector3D(0.65f, 1.5f, 0.7f));
    placedPart(r, GeometryBuilders::sphere(1.1, 20), paint("#edce8e", 0.55), {17.7f, 11.5f, 0}, {},
               QVector3D(0.9f, 1, 0.85f));
    for (const float s : sides) {
        extrudedPart(r, path({{14, 7}, {13, 10}, {14.3, 13}, {16, 12}, {15, 9}, {17, 7}}), 0.48, 0.2,
                     paint("#d2a451", 0.55))
            ->setPosition({0, 0, 1.7f * s});
        cable(r, {{17, 9.8f, 0.7f * s}, {19.1f, 11.5f, 1.2f * s}}, 0.23, paint("#d7ad58", 0.88));
        extrudedPart(r, pirateCurlOutline({13.2, 5.2}, 1), 0.35, 0.08, paint("#d2a451", 0.55))
            ->setPosition({0, 0, 1.8f * s});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, start, {14, 5, 0}),
                                  PaperweightShipAnimation::Part::figurehead);

    pirateCannons(r, 4, 2.5, 31, 10, 10, "#b79357");
    return root;
}

} // namespace tallix::PaperweightShipBuilders
