#pragma once
// The ring a control draws around itself while the keyboard's focus is on it: two pixels of the
// accent colour, opaque, so it stands out at 3:1 or more on the window in both schemes (the
// faint outlines it replaced vanished on a selected row or a tinted fill). Controls the style
// draws show the focus their own way; those we paint ourselves draw this one.
#include "core/appearance/AppearanceSource.h"

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace tallix::FocusRing {

constexpr double width = 2;

QColor colour(ColorScheme scheme);

// The widget has the focus and the keyboard brought it there (Tab, a shortcut), as the
// style's own controls show it: a click gives the focus without a ring.
bool shows(const QWidget* widget);

// The ring with its outer edge on bounds.
void paint(QPainter& painter, const QRectF& bounds, double radius, const QColor& colour);

// Draws the ring over a widget the style draws whose own focus look cannot be told from its rest
// (a default push button is outlined as if focused already) or which has none (a label), inset
// from its bounds (inside a button's frame).
void drawOver(QWidget* widget, AppearanceSource* appearance = nullptr, double radius = 3, double inset = 2);

} // namespace tallix::FocusRing
