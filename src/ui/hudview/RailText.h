#pragma once
// The rail's caption text: one line, shrinking to 0.8 of its size before it is cut; or,
// for texts shown whole, as small as their room needs.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>

class QFontMetricsF;
class QPainter;

namespace tallix::RailText {

QFont caption(bool semibold);

// Draws text centred in rect on one line, shrinking the font down to minimumScale when
// short of room, then eliding.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& colour, double minimumScale = 0.8);

// font at the largest whole pixel size, at most its own, at which fits holds (1 pixel at
// the least): texts shown whole get smaller rather than cut.
QFont shrunkUntil(QFont font, const std::function<bool(const QFont&)>& fits);

// The size text takes centred and wrapped at its spaces within width; wider than width
// when a word is.
QSizeF wrappedSize(const QFontMetricsF& metrics, const QString& text, double width);

} // namespace tallix::RailText
