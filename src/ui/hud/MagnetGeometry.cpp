#include "ui/hud/MagnetGeometry.h"

#include <algorithm>

namespace tallix::MagnetGeometry {

QRect dockedFrame(MagnetEdge edge, int requestedY, QSize panelSize, QRect visibleFrame) {
    const QRect& v = visibleFrame;
    const int x = edge == MagnetEdge::left ? v.x() : maxX(v) - panelSize.width();
    const int y = std::min(std::max(requestedY, v.y()), maxY(v) - panelSize.height());
    return {QPoint(x, y), panelSize};
}

QRect hiddenFrame(MagnetEdge edge, QRect docked, QRect fullFrame) {
    const int x = edge == MagnetEdge::left ? fullFrame.x() - docked.width() + sliverWidth
                                           : maxX(fullFrame) - sliverWidth;
    return {QPoint(x, docked.y()), docked.size()};
}

QRect nearZone(QRect docked) {
    return docked.adjusted(-nearMargin, -nearMargin, nearMargin, nearMargin);
}

bool isInEdgeZone(QPoint pointer, MagnetEdge edge, QRect fullFrame) {
    // Inside this display only: a point on a neighbouring display never counts, or a
    // pointer resting there would reveal the panel again after every hide.
    return edgeZone(edge, fullFrame).contains(pointer);
}

QRect edgeZone(MagnetEdge edge, QRect fullFrame) {
    if (edge == MagnetEdge::left)
        return {fullFrame.x(), fullFrame.y(), 2, fullFrame.height()};
    return {maxX(fullFrame) - 1, fullFrame.y(), 1, fullFrame.height()};
}

bool isOuterEdge(MagnetEdge edge, const ScreenInfo& screen, QRect docked, const QList<ScreenInfo>& screens) {
    const QRect hidden = hiddenFrame(edge, docked, screen.geometry);
    // The part of the hidden panel beyond the display's edge.
    const QRect beyond =
        edge == MagnetEdge::left
            ? QRect(hidden.x(), hidden.y(), hidden.width() - sliverWidth, hidden.height())
            : QRect(maxX(screen.geometry), hidden.y(), hidden.width() - sliverWidth, hidden.height());
    return std::none_of(screens.begin(), screens.end(), [&](const ScreenInfo& other) {
        return other.geometry != screen.geometry && other.geometry.intersects(beyond);
    });
}

std::optional<MagnetEdge> outerEdgeToDock(QRect panelFrame, const ScreenInfo& screen,
                                          const QList<ScreenInfo>& screens) {
    const QRect& v = screen.availableGeometry;
    const int leftGap = panelFrame.x() - v.x();
    const int rightGap = maxX(v) - maxX(panelFrame);
    auto usable = [&](MagnetEdge edge, int gap) {
        return gap <= dockDistance &&
               isOuterEdge(edge, screen, dockedFrame(edge, panelFrame.y(), panelFrame.size(), v), screens);
    };
    const bool left = usable(MagnetEdge::left, leftGap);
    const bool right = usable(MagnetEdge::right, rightGap);
    if (left && (!right || leftGap <= rightGap))
        return MagnetEdge::left;
    if (right)
        return MagnetEdge::right;
    return std::nullopt;
}

} // namespace tallix::MagnetGeometry
