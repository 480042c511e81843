#pragma once
// The carved hull's surface in numbers. The plank hull is meshed from it, and whatever sits
// on the hull's side (belts, portholes, guns, ribs) is placed by it, so all of them follow
// the same curve for any length, width and stern.
#include <QVector3D>

namespace tallix::PaperweightShipFactory {

struct HullSurface {
    double length;
    double width; // full beam
    double deck;
    double keel;
    double stern;

    // Station fraction t runs from 0 at the stern end to 1 at the bow end; side fraction a
    // from 0 on the keel line to 1 on the sheer line. Both are clamped to [0, 1] before use.
    static double clamped(double fraction);
    // The hull runs from x = −length/2 to length/2 + 1.
    double x(double t) const;
    // The inverse of x(t), not clamped.
    double station(double x) const;
    // Of the half-beam: 0.68 at the stern, 1 at t = 0.48, a sharp bow.
    double halfBeamFactor(double t) const;
    double halfBeam(double t) const;
    // The deck edge, rising towards the stern to `stern` and by 1.5 towards the bow.
    double sheer(double t) const;
    // `keel` amidships, 1.6 higher at both ends.
    double keelLine(double t) const;
    double height(double t, double a) const;
    // How far out the section reaches at side fraction a, as a fraction of the half-breadth:
    // cos(asin((1 − a)^(1/0.85))).
    static double outwardFraction(double a);
    // The shell point on side −1 or +1 (sides at −z and +z).
    QVector3D point(double t, double a, int side) const;
};

} // namespace tallix::PaperweightShipFactory
