// The eye whites and pupils of the special vessels' heads.
#include "ships/special/SpecialEyePair.h"
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/ShipParts.h"

namespace tallix::PaperweightShipFactory {

void specialEyePair(SceneNode& node, double x, double y, double z, double radius, int whiteSegments) {
    // Sizes and offsets are worked out in double before they become node coordinates, so a
    // pupil lands where the hand-computed figures put it.
    const double pupil = 0.47 * radius;
    const double pupilX = x + 0.65 * radius;
    for (const double s : {-1.0, 1.0}) {
        const auto side = float(z * s);
        placedPart(node, GeometryBuilders::sphere(radius, whiteSegments),
                   paint(QStringLiteral("#FDF9EA"), 0.55), QVector3D(float(x), float(y), side));
        placedPart(node, GeometryBuilders::sphere(pupil, 12), paint(QStringLiteral("#171920"), 0.55),
                   QVector3D(float(pupilX), float(y), side));
    }
}

} // namespace tallix::PaperweightShipFactory
