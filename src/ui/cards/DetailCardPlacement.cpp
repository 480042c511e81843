#include "ui/cards/DetailCardPlacement.h"

#include <algorithm>
#include <cmath>

namespace tallix::DetailCardPlacement {

QRect bounds(const QRect& railFrame, const QList<ScreenInfo>& screens) {
    const ScreenInfo* best = nullptr;
    qint64 bestArea = 0;
    for (const ScreenInfo& screen : screens) {
        const QRect overlap = screen.geometry.intersected(railFrame);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            best = &screen;
            bestArea = area;
        }
    }
    if (best)
        return best->availableGeometry;
    if (!screens.isEmpty())
        return screens.first().availableGeometry;
    return railFrame;
}

Placement place(QSize cardSize, const QRect& railFrame, const QRectF& rowFrame, const QRect& bounds) {
    const int w = cardSize.width();
    const int h = cardSize.height();
    const double rowMiddle = rowFrame.center().y();

    int x = maxX(railFrame) + gap;
    const bool right = x + w <= maxX(bounds);
    if (!right)
        x = railFrame.x() - gap - w;
    // The right bound is applied last, so it wins for a card wider than the display.
    x = std::min(std::max(x, bounds.x()), maxX(bounds) - w);

    int y = int(std::lround(rowMiddle - h / 2.0));
    y = std::max(std::min(y, maxY(bounds) - h), bounds.y());

    Placement placement;
    placement.cardFrame = QRect(x, y, w, h);
    placement.arrowEdge = right ? ArrowEdge::leading : ArrowEdge::trailing;
    placement.arrowOffset = rowMiddle - (y + h / 2.0);
    const int edge = right ? maxX(railFrame) : railFrame.x();
    const int left = std::min(x, edge);
    const int rightEnd = std::max(x + w, edge);
    placement.keepOpenFrame = QRect(left, y, rightEnd - left, h);
    placement.panelFrame = placement.cardFrame.adjusted(-panelMargin, -panelMargin, panelMargin, panelMargin);
    return placement;
}

} // namespace tallix::DetailCardPlacement
