// Bezan Black: a dark red two-master with a nodding black cat's head at the bow, a paw and
// a row of dark windows along each side.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialBezanBlack() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto black = paint(QStringLiteral("#252C32"), 0.55);

    specialHull(r, QStringLiteral("#853B39"), 11, 28, QStringLiteral("#252C32"));
    placedPart(r, boxPart(24, 1.7, 11.6), paint(QStringLiteral("#76764C"), 0.55), {-1, -1.8f, 0});
    specialRig(r, -4, 19, QStringLiteral("#F6EAD3"), 11);
    specialRig(r, 5, 14, QStringLiteral("#F6EAD3"), 8);

    const qsizetype head = qsizetype(r.children().size());
    placedPart(r, GeometryBuilders::sphere(3.6, 28), black, {13.8f, 8, 0});
    for (const double z : {-2.0, 2.0}) {
        const double sigma = z > 0 ? 1 : -1;
        placedPart(r, modernCone(0, 1.4, 4.3), black, QVector3D(13.5f, 11.6f, float(z)));
        placedPart(r, GeometryBuilders::sphere(0.6, 12), paint(QStringLiteral("#E4C970"), 0.55),
                   QVector3D(16.3f, 8.6f, float(0.8 * z)));
        for (const double dy : {-0.6, 0.0, 0.6}) {
            cable(r,
                  {QVector3D(16.2f, 7.2f, float(1.8 * sigma)),
                   QVector3D(float(16.5 - 1.1 * std::abs(dy)), float(7.2 + dy), float(4.6 * sigma))},
                  0.055, paint(QStringLiteral("#A9A9A3"), 0.88));
        }
    }
    placedPart(r, GeometryBuilders::sphere(0.65, 20), paint(QStringLiteral("#D38D94"), 0.55), {17, 7.4f, 0});
    placedPart(r, GeometryBuilders::sphere(1.4, 20), paint(QStringLiteral("#141719"), 0.55), {16.5f, 5.9f, 0},
               {}, QVector3D(0.6f, 0.65f, 1));
    for (const double s : {-1.0, 1.0}) {
        placedPart(r, modernCone(0, 0.32, 1.4), paint(QStringLiteral("#F1E5CA"), 0.55),
                   QVector3D(16.9f, 6.4f, float(1.1 * s)));
        placedPart(r, GeometryBuilders::sphere(1.4, 24), black, QVector3D(16, 7.2f, float(1.6 * s)), {},
                   QVector3D(1.2f, 0.6f, 0.8f));
    }
    PaperweightShipAnimation::tag(
        specialMovingPart(r, head, {13, 5, 0}, QStringLiteral("bow-cat-head-facing-positive-x")),
        PaperweightShipAnimation::Part::figurehead);

    for (const double s : {-1.0, 1.0}) {
        placedPart(r, GeometryBuilders::sphere(2, 28), black, QVector3D(10.5f, 5.8f, float(5.3 * s)), {},
                   QVector3D(1.4f, 0.7f, 1));
        for (const double x : {9.1, 10.3, 11.5}) {
            placedPart(r, GeometryBuilders::sphere(0.5, 18), paint(QStringLiteral("#D9CDB2"), 0.55),
                       QVector3D(float(x), 5.5f, float(6.4 * s)), {}, QVector3D(1.2f, 0.5f, 0.7f));
        }
        // The windows stand up to 1.25 off the hull's side where it narrows: kept there on purpose.
        for (const double x : {-9.0, -4.0, 1.0, 6.0}) {
            placedPart(r, boxPart(1.4, 1.4, 0.2), paint(QStringLiteral("#1D2328"), 0.55),
                       QVector3D(float(x), 1.7f, float(5.7 * s)));
        }
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
