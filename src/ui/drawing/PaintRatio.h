#pragma once
// Device pixels per logical point for what a painter draws now: the screen's or image's pixel
// ratio together with any scale on the painter (the user's rail scale draws through a scaled
// painter). Cached pictures made at this ratio stay sharp.
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tallix::PaintRatio {

inline qreal of(const QPainter& painter) {
    const QTransform t = painter.deviceTransform();
    const qreal scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
    if (scale > 0)
        return scale;
    return painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
}

} // namespace tallix::PaintRatio
