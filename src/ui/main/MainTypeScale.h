#pragma once
// The main window's few text styles, sized relative to the application font so they follow
// the desktop's font size: the body is the application font itself.
#include <QFont>

namespace tallix::MainTypeScale {

// The branches section's title.
QFont title2();
// The usage overview's heading.
QFont title3();
// Headings of panels: the body size, semibold.
QFont headline();
// Notes and empty lines.
QFont callout();
// Small print beside bars and under names.
QFont caption();
// The resources header's large figure: light, with digits of one width.
QFont largeFigure();

QFont semibold(QFont font);
// Digits of equal width, so a changing number does not shift its neighbours.
QFont monospacedDigits(QFont font);

} // namespace tallix::MainTypeScale
