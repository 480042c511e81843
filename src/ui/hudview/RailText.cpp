#include "ui/hudview/RailText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

namespace tallix::RailText {

QFont caption(bool semibold) {
    QFont font;
    font.setPointSizeF(10);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& colour, double minimumScale) {
    QFont used = font;
    const double wanted = QFontMetricsF(font).horizontalAdvance(text);
    if (wanted > rect.width() && wanted > 0)
        used.setPointSizeF(font.pointSizeF() * std::max(minimumScale, rect.width() / wanted));
    const QFontMetricsF metrics(used);
    painter.setFont(used);
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, rect.width()));
}

QFont shrunkUntil(QFont font, const std::function<bool(const QFont&)>& fits) {
    for (int pixels = QFontInfo(font).pixelSize(); pixels > 1 && !fits(font);)
        font.setPixelSize(--pixels);
    return font;
}

QSizeF wrappedSize(const QFontMetricsF& metrics, const QString& text, double width) {
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignCenter | Qt::TextWordWrap, text).size();
}

} // namespace tallix::RailText
