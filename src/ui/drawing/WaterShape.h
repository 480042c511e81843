#pragma once
// Water in a rectangle: filled from the bottom to a level, its surface a sine wave (flat once
// the rectangle is full).
#include <QPainterPath>
#include <QRectF>

namespace tallix {

struct WaterShape {
    double level = 0;      // the filled fraction, meaningful in 0...1
    double phase = 0;      // radians
    double amplitude = 0;  // points
    double wavelength = 1; // points

    // Empty for a level not above 0 (or not a number) or a rectangle without width.
    QPainterPath path(const QRectF& rect) const;
};

} // namespace tallix
