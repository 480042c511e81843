#pragma once
// Where the HUD panel opens on a display when it is not docked.
#include <optional>

#include <QPoint>
#include <QRect>
#include <QSize>

#include "ui/hud/ScreenInfo.h"

namespace tallix::PanelPositioner {

inline constexpr int margin = 16;

// The saved top-left origin, or the bottom-right corner, kept at least margin
// inside the visible frame. A panel taller than the display keeps its bottom inside.
QRect frame(QSize panelSize, QRect visibleFrame, std::optional<QPoint> savedOrigin);

// After the displays changed: a free panel that no display shows any more moves
// to the primary display (at the origin saved for it, or the default corner).
// Nothing when the panel is still on some display or there is none.
std::optional<QRect> frameForStrandedPanel(QRect panelFrame, const QList<ScreenInfo>& screens,
                                           std::optional<QPoint> savedOriginOnPrimary);

} // namespace tallix::PanelPositioner
