#include "ui/cards/RailResourcePaperweight.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/SymbolIcon.h"
#include "ui/railpaperweight/RailPaperweightView.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tallix {

namespace {

constexpr double rowTop = 37; // under the 35-point picture and 2 points of space
constexpr double rowHeight = 16;
constexpr double symbolSize = 8;
constexpr double minimumScale = 0.85;

// The font, shrunk down to minimumScale when text is wider than width.
QFont fitted(QFont font, const QString& text, double width) {
    const double wanted = QFontMetricsF(font).horizontalAdvance(text);
    if (wanted > width && wanted > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * std::max(minimumScale, width / wanted))));
    return font;
}

} // namespace

bool RailResourcePaperweight::showsSymbol(const Content& content) {
    if (content.symbol == QLatin1String("memorychip"))
        return content.detail.size() < 3 ||
               (content.detail == QLatin1String("Idle") && content.value.size() < 4);
    if (content.symbol == QLatin1String("internaldrive"))
        return content.detail == QStringLiteral("\u2013");
    return false;
}

int RailResourcePaperweight::valueWidth(const QString& value) {
    return value.size() < 4 ? 28 : 34;
}

RailResourcePaperweight::RailResourcePaperweight(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()),
      m_picture(new RailPaperweightView(m_appearance, this)) {
    setFixedSize(labelSize);
    setAttribute(Qt::WA_TranslucentBackground);
    m_picture->move(0, 0);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void RailResourcePaperweight::setContent(const Content& content) {
    if (content == m_content)
        return;
    m_content = content;
    m_picture->setContent(content.configuration, content.ship, content.isMoving);
    update();
}

void RailResourcePaperweight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();
    const double w = valueWidth(m_content.value);

    QFont valueFont;
    valueFont.setPixelSize(12);
    valueFont.setWeight(QFont::Bold);
    const QRectF valueRect(0, rowTop, w, rowHeight);
    painter.setFont(fitted(valueFont, m_content.value, w));
    painter.setPen(SystemColors::primary(scheme));
    painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(painter.font()).elidedText(m_content.value, Qt::ElideRight, w));

    QFont detailFont;
    detailFont.setPixelSize(11);
    detailFont.setWeight(QFont::Medium);
    if (m_content.value.size() > 3)
        detailFont.setStretch(QFont::Condensed);
    const double groupWidth = 62 - w;
    const bool symbol = showsSymbol(m_content);
    const double textRoom = groupWidth - (symbol ? symbolSize + 2 : 0);
    const QFont detailShown = fitted(detailFont, m_content.detail, textRoom);
    const QFontMetricsF metrics(detailShown);
    const QString detail = metrics.elidedText(m_content.detail, Qt::ElideRight, textRoom);
    const double textWidth = std::min(textRoom, metrics.horizontalAdvance(detail));
    const QColor detailColour = SystemColors::withOpacity(SystemColors::primary(scheme), 0.8);
    // The group sits at the trailing end of its column.
    double x = labelSize.width() - textWidth - (symbol ? symbolSize + 2 : 0);
    if (symbol) {
        SymbolIcon::paint(painter, QRectF(x, rowTop + (rowHeight - symbolSize) / 2, symbolSize, symbolSize),
                          m_content.symbol, detailColour);
        x += symbolSize + 2;
    }
    painter.setFont(detailShown);
    painter.setPen(detailColour);
    painter.drawText(QRectF(x, rowTop, textWidth + 1, rowHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, detail);
}

} // namespace tallix
