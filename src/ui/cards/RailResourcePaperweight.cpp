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
constexpr double resourceSymbolSize = 8;
constexpr double minimumScale = 0.85;

// The font, shrunk down to minimumScale when text is wider than width.
QFont fitted(QFont font, const QString& text, double width) {
    const double wanted = QFontMetricsF(font).horizontalAdvance(text);
    if (wanted > width && wanted > 0)
        font.setPixelSize(std::max(1, int(font.pixelSize() * std::max(minimumScale, width / wanted))));
    return font;
}

// The captions lie on the weather, which can be as dark as the dark text or as light as the
// light text, and the weather's ship sails behind the tiles: the row sits on one plate of the
// opposite tone across the tile, edged as the picture's glass above it and ending a pixel inside
// the tile, so no edge cuts it. A dense tint, not a blur, as the weather is drawn under the
// rail's kept picture at every tick.
constexpr double plateInset = 1;
constexpr double plateRadius = 4;
constexpr double plateOpacity = 0.85;
// The captions' room within the plate, each side.
constexpr double textInset = 2;

QColor plateTint(ColorScheme scheme) {
    QColor tint = SystemColors::ultraThinMaterial(scheme);
    tint.setAlphaF(static_cast<float>(plateOpacity));
    return tint;
}

// A caption's colour as drawn on the plate over the sky furthest from the text's side (the light
// plate over black, the dark one over white), made readable there.
QColor captionColour(const QColor& colour, ColorScheme scheme) {
    const QColor plate =
        SystemColors::over(plateTint(scheme), scheme == ColorScheme::dark ? Qt::white : Qt::black);
    return SystemColors::readable(SystemColors::over(colour, plate), plate);
}

// Where text centred vertically in a row sits on its baseline.
double rowBaseline(const QFontMetricsF& metrics) {
    return rowTop + (rowHeight - metrics.ascent() - metrics.descent()) / 2 + metrics.ascent();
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

    const QRectF plate(plateInset, rowTop + plateInset, labelSize.width() - 2 * plateInset,
                       rowHeight - 2 * plateInset);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plateTint(scheme));
    painter.drawRoundedRect(plate, plateRadius, plateRadius);
    // Edged as the picture's glass above it is.
    painter.setPen(QPen(SystemColors::withOpacity(SystemColors::primary(scheme), 0.23), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(plate.adjusted(0.4, 0.4, -0.4, -0.4), plateRadius - 0.4, plateRadius - 0.4);

    QFont valueFont;
    valueFont.setPixelSize(12);
    valueFont.setWeight(QFont::Bold);
    const QFont valueShown = fitted(valueFont, m_content.value, w);
    const QFontMetricsF valueMetrics(valueShown);
    const QString value = valueMetrics.elidedText(m_content.value, Qt::ElideRight, w);
    painter.setFont(valueShown);
    painter.setPen(captionColour(SystemColors::primary(scheme), scheme));
    painter.drawText(QPointF(textInset, rowBaseline(valueMetrics)), value);

    QFont detailFont;
    detailFont.setPixelSize(11);
    detailFont.setWeight(QFont::Medium);
    if (m_content.value.size() > 3)
        detailFont.setStretch(QFont::Condensed);
    const double groupWidth = labelSize.width() - 2 * textInset - 1 - w;
    const bool symbol = showsSymbol(m_content);
    const double textRoom = groupWidth - (symbol ? resourceSymbolSize + 2 : 0);
    const QFont detailShown = fitted(detailFont, m_content.detail, textRoom);
    const QFontMetricsF metrics(detailShown);
    const QString detail = metrics.elidedText(m_content.detail, Qt::ElideRight, textRoom);
    const double textWidth = std::min(textRoom, metrics.horizontalAdvance(detail));
    const QColor detailColour =
        captionColour(SystemColors::withOpacity(SystemColors::primary(scheme), 0.8), scheme);
    // The group sits at the trailing end of its column.
    double x = labelSize.width() - textInset - textWidth - (symbol ? resourceSymbolSize + 2 : 0);
    const QRectF symbolRect(x, rowTop + (rowHeight - resourceSymbolSize) / 2, resourceSymbolSize,
                            resourceSymbolSize);
    if (symbol) {
        SymbolIcon::paint(painter, symbolRect, m_content.symbol, detailColour);
        x += resourceSymbolSize + 2;
    }
    painter.setFont(detailShown);
    painter.setPen(detailColour);
    painter.drawText(QPointF(x, rowBaseline(metrics)), detail);
}

} // namespace tallix
