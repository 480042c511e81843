#include "ui/hud/PanelPositioner.h"

#include <algorithm>

#include "ui/hud/ScreenInfo.h"

namespace tallix::PanelPositioner {

QRect frame(QSize panelSize, QRect visibleFrame, std::optional<QPoint> savedOrigin) {
    const int w = panelSize.width();
    const int h = panelSize.height();
    const QRect& v = visibleFrame;
    const int left = v.x() + margin;
    const int right = maxX(v) - w - margin;
    const int top = v.y() + margin;
    const int bottom = maxY(v) - h - margin;

    QPoint origin = savedOrigin.value_or(QPoint(right, bottom));
    // For a panel wider than the display the left bound wins; taller, the bottom one.
    const int x = std::clamp(origin.x(), left, std::max(left, right));
    const int y = std::min(std::max(origin.y(), top), bottom);
    return {QPoint(x, y), panelSize};
}

std::optional<QRect> frameForStrandedPanel(QRect panelFrame, const QList<ScreenInfo>& screens,
                                           std::optional<QPoint> savedOriginOnPrimary) {
    if (screens.isEmpty())
        return std::nullopt;
    for (const ScreenInfo& screen : screens) {
        if (screen.geometry.intersects(panelFrame))
            return std::nullopt;
    }
    return frame(panelFrame.size(), screens.first().availableGeometry, savedOriginOnPrimary);
}

} // namespace tallix::PanelPositioner
