#include "ui/railpaperweight/RailSailboatSilhouette.h"

#include <algorithm>

namespace tallix::RailSailboatSilhouette {

QPainterPath path(const QSizeF& size) {
    const double w = size.width(), h = size.height();
    const double deck = deckLine * h;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(0.1 * w, deck);
    path.quadTo(0.16 * w, deck + 0.15 * h, 0.28 * w, deck + 0.15 * h);
    path.lineTo(0.74 * w, deck + 0.15 * h);
    path.quadTo(0.84 * w, deck + 0.15 * h, 0.91 * w, deck);
    path.closeSubpath();
    path.addRect(0.51 * w, 0.06 * h, std::max(0.035 * w, 0.7), deck - 0.06 * h);
    path.moveTo(0.48 * w, 0.1 * h);
    path.lineTo(0.48 * w, deck - 0.08 * h);
    path.lineTo(0.16 * w, deck - 0.08 * h);
    path.closeSubpath();
    path.moveTo(0.58 * w, 0.26 * h);
    path.lineTo(0.86 * w, deck - 0.08 * h);
    path.lineTo(0.58 * w, deck - 0.08 * h);
    path.closeSubpath();
    return path;
}

} // namespace tallix::RailSailboatSilhouette
