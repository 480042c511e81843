#include "ships/pirate/PirateFigureParts.h"

#include "ships/toolkit/ShipToolkit.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

QPainterPath pirateCurlOutline(const QPointF& centre, double scale) {
    constexpr int samples = 36;
    QList<QPointF> outer;
    QList<QPointF> inner;
    for (int i = 0; i <= samples; ++i) {
        const double t = double(i) / samples;
        const double a = t * std::numbers::pi * 3.1;
        const double rho = scale * (1 - 0.83 * t);
        const QPointF direction(std::cos(a), std::sin(a));
        outer.append(centre + (rho + 0.15) * direction);
        inner.append(centre + std::max(rho - 0.15, 0.03) * direction);
    }
    std::reverse(inner.begin(), inner.end());
    return path(outer + inner);
}

QVector3D pirateOutward(float side) {
    return {0, side < 0 ? std::numbers::pi_v<float> : 0, 0};
}

} // namespace tallix::PaperweightShipFactory
