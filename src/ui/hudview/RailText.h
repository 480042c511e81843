#pragma once
// The rail's caption text: one line, shrinking to 0.8 of its size before it is cut.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace tallix::RailText {

QFont caption(bool semibold);

// Draws text centred in rect on one line, shrinking the font down to minimumScale when
// short of room, then eliding.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& colour, double minimumScale = 0.8);

} // namespace tallix::RailText
