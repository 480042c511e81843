#pragma once
// Where the hover card goes beside the rail, in global logical pixels (top-left origin): to
// the right of the rail 10 points away when it fits on the rail's display, else to the left;
// level with the hovered row, kept on the display; the arrow pointing at the row's middle.
#include "ui/hud/ScreenInfo.h"
#include "ui/rail/QuotaDetailCardShape.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace tallix::DetailCardPlacement {

inline constexpr int gap = 10;
// The card's window reaches this far beyond the card on every side (shadow and glow).
inline constexpr int panelMargin = 28;

struct Placement {
    QRect cardFrame;
    // The card widened to reach the rail's edge: the pointer anywhere in it is on the card.
    QRect keepOpenFrame;
    QRect panelFrame;
    ArrowEdge arrowEdge = ArrowEdge::leading; // leading: the card is right of the rail
    double arrowOffset = 0;                   // the row's middle below the card's middle
};

// The available area of the display holding most of the rail; else of the first display (the
// primary one); with no display at all, the rail's own frame.
QRect bounds(const QRect& railFrame, const QList<ScreenInfo>& screens);

// cardSize excludes the panel's margin. A card wider than the bounds keeps its right edge
// inside them, a taller one its top edge.
Placement place(QSize cardSize, const QRect& railFrame, const QRectF& rowFrame, const QRect& bounds);

// Where the help text (tooltip) of a rail element goes, so that it never covers the card:
// level with the element on the rail's far side from the card, the left side while no card
// shows (a card goes right first); when that side has no room, under the card, else above
// it; when nothing fits, on the far side kept on the display.
QRect helpFrame(QSize helpSize, const QRect& railFrame, const QRect& elementFrame,
                const std::optional<QRect>& cardFrame, const QRect& bounds);

} // namespace tallix::DetailCardPlacement
