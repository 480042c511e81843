// The pirate hull with its deck furniture, the painted belt and the portholes.
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

HullSurface pirateSurface(double length, double width, double stern) {
    return HullSurface{length, width, 4, -4, stern};
}

} // namespace

void pirateHull(SceneNode& node, const QString& color, const QString& trim, double length, double width,
                double stern) {
    craftedHull(node, length, width, 4, -4, stern, color, trim);
    const auto steps = paint(QStringLiteral("#95663d"), 0.55);
    const auto trimPaint = paint(trim, 0.55);
    for (int k = 1; k <= 4; ++k)
        placedPart(node, boxPart(0.9, 0.35, 2.6), steps,
                   at(-0.18 * length - 0.85 * k, 4.5 + (stern - 4.5) * k / 4, 0));
    placedPart(node, boxPart(3.7, 0.35, 2.6), paint(QStringLiteral("#634c37"), 0.55), at(3, 4.5, -1.2));
    for (const double z : {-2.15, -1.5, -0.85, -0.2})
        placedPart(node, boxPart(3.1, 0.12, 0.15), trimPaint, at(3, 4.75, z));
    for (const double x : {-0.25 * length, 0.26 * length}) {
        placedPart(node, modernCone(0.28, 0.42, 1.1), paint(QStringLiteral("#6b5943"), 0.55),
                   at(x, 4.9, 0.24 * width));
        placedPart(node, modernCone(0.65, 0.65, 0.22), trimPaint, at(x, 5.5, 0.24 * width));
    }
    const HullSurface hull = pirateSurface(length, width, stern);
    for (const int s : {-1, 1}) {
        for (const double x : {-0.24 * length, -0.08 * length, 0.08 * length, 0.24 * length}) {
            const double t = HullSurface::clamped(hull.station(x));
            piratePorthole(node, hull.x(t), hull.height(t, 0.62),
                           s * (hull.halfBeam(t) * HullSurface::outwardFraction(0.62) + 0.13), 0.48);
        }
    }
}

void pirateBelt(SceneNode& node, double length, double width, double stern, double lower, double upper,
                const QString& color) {
    const HullSurface hull = pirateSurface(length, width, stern);
    for (const int s : {-1, 1}) {
        auto geometry = std::make_shared<Geometry>();
        for (int i = 0; i <= 30; ++i) {
            const double t =
                HullSurface::clamped(hull.station(-length / 2 + 0.15 + (length - 0.15) * i / 30));
            for (const double a : {lower, upper}) {
                geometry->positions.append(
                    at(hull.x(t), hull.height(t, a),
                       s * hull.halfBeam(t) * HullSurface::outwardFraction(a) + 0.045 * s));
                geometry->normals.append(QVector3D(0, 0, float(s)));
                geometry->uvs.append(QVector2D(float(3.0 * i / 30), float(a)));
            }
        }
        GeometryElement band;
        for (quint32 i = 0; i < 30; ++i) {
            const quint32 v = 2 * i;
            if (s < 0)
                band.indices << v << v + 1 << v + 2 << v + 1 << v + 3 << v + 2;
            else
                band.indices << v << v + 2 << v + 1 << v + 1 << v + 2 << v + 3;
        }
        geometry->elements.append(band);
        placedPart(node, geometry, plankedWood(color), {});
    }
}

void piratePorthole(SceneNode& node, double x, double y, double z, double radius) {
    const double s = z < 0 ? -1 : 1;
    const QVector3D turn(0, z < 0 ? std::numbers::pi_v<float> : 0, 0);
    placedPart(node, modernDisc(radius, 18), paint(QStringLiteral("#173f4f"), 0.22), at(x, y, z), turn);
    placedPart(node, modernTorus(radius, 0.11, 20, 6), paint(QStringLiteral("#d2ad62"), 0.34, 0.4),
               at(x, y, z + 0.035 * s));
    placedPart(node, modernDisc(0.18 * radius, 10), paint(QStringLiteral("#bad3cd"), 0.55),
               at(x - 0.23 * radius, y + 0.27 * radius, z + 0.05 * s), turn);
}

} // namespace tallix::PaperweightShipFactory
