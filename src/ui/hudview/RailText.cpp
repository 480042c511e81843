#include "ui/hudview/RailText.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tallix::RailText {

QFont caption(bool semibold) {
    QFont font;
    font.setPixelSize(captionSize);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    return font;
}

void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
              const QColor& colour, double minimumScale) {
    // In whole pixels, as the font's size is: a fraction would have to be a point size.
    const int least = static_cast<int>(std::ceil(QFontInfo(font).pixelSize() * minimumScale - 1e-9));
    const QFont used = shrunkUntil(
        font,
        [&](const QFont& candidate) {
            return QFontMetricsF(candidate).horizontalAdvance(text) <= rect.width();
        },
        least);
    const QFontMetricsF metrics(used);
    painter.setFont(used);
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter, metrics.elidedText(text, Qt::ElideRight, rect.width()));
}

QFont shrunkUntil(QFont font, const std::function<bool(const QFont&)>& fits, int leastPixels) {
    for (int pixels = QFontInfo(font).pixelSize(); pixels > std::max(leastPixels, 1) && !fits(font);)
        font.setPixelSize(--pixels);
    return font;
}

QSizeF wrappedSize(const QFontMetricsF& metrics, const QString& text, double width) {
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), Qt::AlignCenter | Qt::TextWordWrap, text).size();
}

} // namespace tallix::RailText
