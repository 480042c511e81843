#include "ships/toolkit/ShipHullSurface.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

double HullSurface::clamped(double fraction) {
    return std::clamp(fraction, 0.0, 1.0);
}

double HullSurface::x(double t) const {
    return -length / 2 + (length + 1) * clamped(t);
}

double HullSurface::station(double x) const {
    return (x + length / 2) / (length + 1);
}

double HullSurface::halfBeamFactor(double t) const {
    const double tc = clamped(t);
    if (tc < 0.48)
        return 0.68 + 0.32 * std::sin((tc / 0.48) * std::numbers::pi / 2);
    return 0.025 +
           0.975 * std::pow(std::max(0.0, std::cos(((tc - 0.48) / 0.52) * std::numbers::pi / 2)), 0.68);
}

double HullSurface::halfBeam(double t) const {
    return width / 2 * halfBeamFactor(t);
}

double HullSurface::sheer(double t) const {
    const double tc = clamped(t);
    const double rise = std::max(stern - deck, 0.0);
    const double aft = std::max(0.0, 1 - 3.2 * tc);
    const double fore = std::max(0.0, (tc - 0.7) / 0.3);
    return deck + rise * aft * aft + 1.5 * fore * fore;
}

double HullSurface::keelLine(double t) const {
    return keel + 1.6 * std::pow(std::abs(2 * clamped(t) - 1), 3);
}

double HullSurface::height(double t, double a) const {
    return keelLine(t) + clamped(a) * (sheer(t) - keelLine(t));
}

double HullSurface::outwardFraction(double a) {
    return std::cos(std::asin(std::pow(1 - clamped(a), 1.1764705882352942)));
}

QVector3D HullSurface::point(double t, double a, int side) const {
    return QVector3D(float(x(t)), float(height(t, a)), float(side * halfBeam(t) * outwardFraction(a)));
}

} // namespace tallix::PaperweightShipFactory
