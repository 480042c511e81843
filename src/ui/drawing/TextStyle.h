#pragma once
// The text styles the main window's cards and rows draw with, relative to the application
// font so they follow the desktop's font size (the body is the application font itself).
#include <QFont>

namespace tallix::TextStyle {

// The sizes, relative to the application font.
enum class Size { body, callout, caption, caption2, title2, title3 };
QFont font(Size size, QFont::Weight weight = QFont::Normal);

QFont body(QFont::Weight weight = QFont::Normal);
QFont headline(); // the body, semibold
QFont callout(QFont::Weight weight = QFont::Normal);
QFont caption(QFont::Weight weight = QFont::Normal);
// The fixed-width face at 11/13 of the body: branch names and paths.
QFont monospaced();

} // namespace tallix::TextStyle
