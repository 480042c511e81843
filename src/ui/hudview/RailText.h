#pragma once
// The rail's caption text: one line, shrinking to 0.8 of its size before it is cut; or,
// for texts shown whole, as small as their room needs. Rail texts are sized in pixels of
// the rail, the units its geometry is laid out in: a point size would follow the desktop's
// dpi, not the rail (10 points are 13.3 of the rail's units at 96 dpi, 20 at 144).
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>

class QFontMetricsF;
class QPainter;

namespace tallix::RailText {

// The caption's size in the rail's units.
inline constexpr int captionSize = 10;

QFont caption(bool semibold);

// Draws text centred in rect on one line, shrinking the font down to minimumScale when
// short of room, then eliding.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& colour, double minimumScale = 0.8);

// font at the largest whole pixel size, at most its own, at which fits holds (leastPixels
// at the least): texts shown whole get smaller rather than cut.
QFont shrunkUntil(QFont font, const std::function<bool(const QFont&)>& fits, int leastPixels = 1);

// The size text takes centred and wrapped at its spaces within width; wider than width
// when a word is.
QSizeF wrappedSize(const QFontMetricsF& metrics, const QString& text, double width);

} // namespace tallix::RailText
