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

QRect helpFrame(QSize helpSize, const QRect& railFrame, const QRect& elementFrame,
                const std::optional<QRect>& cardFrame, const QRect& bounds) {
    const int w = helpSize.width();
    const int h = helpSize.height();
    const bool cardOnRight = cardFrame ? cardFrame->center().x() >= railFrame.center().x() : true;
    const auto fits = [&](const QRect& help) {
        return bounds.contains(help) && !(cardFrame && help.intersects(*cardFrame));
    };

    const int level =
        std::clamp(elementFrame.center().y() - h / 2, bounds.y(), std::max(bounds.y(), maxY(bounds) - h));
    const QRect left(railFrame.x() - gap - w, level, w, h);
    const QRect right(maxX(railFrame) + gap, level, w, h);
    const QRect farSide = cardOnRight ? left : right;
    if (fits(farSide))
        return farSide;
    if (!cardFrame && fits(right))
        return right;
    // Along the rail's edge away from the card, over or under it.
    if (cardFrame) {
        const int x = cardOnRight ? railFrame.x() : maxX(railFrame) - w;
        const int alongX = std::clamp(x, bounds.x(), std::max(bounds.x(), maxX(bounds) - w));
        const QRect under(alongX, maxY(*cardFrame) + gap, w, h);
        if (fits(under))
            return under;
        const QRect above(alongX, cardFrame->y() - gap - h, w, h);
        if (fits(above))
            return above;
    }
    // The right bound last, as for the card.
    const int x = std::min(std::max(farSide.x(), bounds.x()), maxX(bounds) - w);
    return QRect(x, level, w, h);
}

} // namespace tallix::DetailCardPlacement
