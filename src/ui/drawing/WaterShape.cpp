#include "ui/drawing/WaterShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix {

QPainterPath WaterShape::path(const QRectF& rect) const {
    QPainterPath path;
    if (!(level > 0) || !(rect.width() > 0))
        return path;
    const double filled = std::min(level, 1.0);
    const double surface = rect.bottom() - filled * rect.height();
    const double a = filled < 1 ? amplitude : 0;
    const double k = 2 * std::numbers::pi / wavelength;
    path.moveTo(rect.left(), rect.bottom());
    for (double x = rect.left(); x < rect.right(); x += 2)
        path.lineTo(x, surface + a * std::sin(phase + (x - rect.left()) * k));
    path.lineTo(rect.right(), surface + a * std::sin(phase + rect.width() * k));
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

} // namespace tallix
