#pragma once
// The named colours our views paint with, in their light and dark variants.
#include "core/appearance/AppearanceSource.h"

#include <QColor>

namespace tallix::SystemColors {

QColor blue(ColorScheme scheme);
QColor green(ColorScheme scheme);
QColor orange(ColorScheme scheme);
QColor red(ColorScheme scheme);

// Text and marks in front of everything else, and the softer second level (tracks, captions).
QColor primary(ColorScheme scheme);
QColor secondary(ColorScheme scheme);
QColor windowBackground(ColorScheme scheme);
// Hairlines between sections: every divider and border line is drawn in this.
QColor separator(ColorScheme scheme);

// Stand-ins for the desktop's translucent materials (we cannot blur what lies behind a
// window): a thin and a regular translucent fill.
QColor ultraThinMaterial(ColorScheme scheme);
QColor regularMaterial(ColorScheme scheme);

// The colour with its own opacity multiplied by factor.
QColor withOpacity(QColor colour, double factor);
// The top colour painted over an opaque bottom one, as the opaque colour that shows.
QColor over(const QColor& top, const QColor& bottom);

// An sRGB colour from components 0...1.
QColor rgb(double red, double green, double blue, double opacity = 1);

// The relative luminance of an opaque colour (0 to 1), the measure contrast compares.
double luminance(const QColor& colour);
// The contrast ratio of two opaque colours (1 to 21), from their relative luminance.
double contrast(const QColor& a, const QColor& b);
// The colour with its lightness moved just far enough from against to reach ratio, towards
// black or white, whichever gets there; its hue is kept.
QColor readable(const QColor& colour, const QColor& against, double ratio = 4.5);
// A text drawn in a tint (a status colour: orange, red, green; or the accent) on a window of the
// scheme: the tint made readable at 4.5:1 on the window and on the faint shades of the primary
// colour (a tenth at most) that cards, rows and hover cards lay over it. Fills, icons and bars
// keep the tint itself.
QColor tintedText(const QColor& tint, ColorScheme scheme);

} // namespace tallix::SystemColors
