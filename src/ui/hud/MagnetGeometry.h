#pragma once
// The docking geometry of the HUD panel, in Qt's top-left frame. Pure functions
// over screen rectangles and pointer positions.
#include <optional>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "core/settings/MagnetEdge.h"
#include "ui/hud/ScreenInfo.h"

namespace tallix::MagnetGeometry {

inline constexpr int dockDistance = 32;
inline constexpr int sliverWidth = 2;
inline constexpr int nearMargin = 24;

// Flush with the edge of the visible frame; the requested top y is kept inside
// it, the bottom bound winning for a panel taller than the frame.
QRect dockedFrame(MagnetEdge edge, int requestedY, QSize panelSize, QRect visibleFrame);
// Off the full frame's edge but for a 2-pixel sliver.
QRect hiddenFrame(MagnetEdge edge, QRect dockedFrame, QRect fullFrame);
QRect nearZone(QRect dockedFrame);
// The pointer pressed against the docked edge, on this display only.
bool isInEdgeZone(QPoint pointer, MagnetEdge edge, QRect fullFrame);
// The strip of the display where isInEdgeZone holds.
QRect edgeZone(MagnetEdge edge, QRect fullFrame);
// An edge another display continues is not an outer edge of the desktop: a panel
// hidden there would land on that display.
bool isOuterEdge(MagnetEdge edge, const ScreenInfo& screen, QRect dockedFrame,
                 const QList<ScreenInfo>& screens);
// The edge a panel dropped at panelFrame snaps to, if any: an outer edge within
// dockDistance of the side of the visible frame, the nearer side first (left on a tie).
std::optional<MagnetEdge> outerEdgeToDock(QRect panelFrame, const ScreenInfo& screen,
                                          const QList<ScreenInfo>& screens);

} // namespace tallix::MagnetGeometry
