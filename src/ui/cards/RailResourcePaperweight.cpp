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

// Tightened text: each character's advance this much shorter.
constexpr double tightening = 0.5;

double captionAdvance(const QFont& font, const QString& text) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

struct CaptionFonts {
    QFont value;
    QFont detail;
};

// The largest fonts at which the figure keeps to its column and both captions to the row's
// room, the figure's size first: each shrinks to minimumScale at most, and is tightened before
// it is made smaller. The smallest when nothing fits (the detail is then cut short).
CaptionFonts fittedCaptions(const QFont& value, const QString& valueText, double valueColumn,
                            const QFont& detail, const QString& detailText, double room) {
    CaptionFonts fonts{value, detail};
    for (int valueSize = value.pixelSize(); valueSize >= int(value.pixelSize() * minimumScale); --valueSize) {
        for (int detailSize = detail.pixelSize(); detailSize >= int(detail.pixelSize() * minimumScale);
             --detailSize) {
            for (const bool tight : {false, true}) {
                fonts.value.setPixelSize(valueSize);
                fonts.detail.setPixelSize(detailSize);
                for (QFont* font : {&fonts.value, &fonts.detail})
                    font->setLetterSpacing(QFont::AbsoluteSpacing, tight ? -tightening : 0);
                const double valueWidth = captionAdvance(fonts.value, valueText);
                if (valueWidth <= valueColumn &&
                    valueWidth + captionAdvance(fonts.detail, detailText) <= room)
                    return fonts;
            }
        }
    }
    return fonts;
}

// The captions lie on the weather, which can be as dark as the dark text or as light as the
// light text, and the weather's ship sails behind the tiles: the row sits on one plate of the
// opposite tone across the tile, edged as the picture's glass above it and ending a pixel inside
// the tile, so no edge cuts it. A dense tint, not a blur, as the weather is drawn under the
// rail's kept picture at every tick.
constexpr double plateInset = 1;
constexpr double plateOpacity = 0.85;
// Between the figure and the detail group.
constexpr double captionSpacing = 1;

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

QRectF RailResourcePaperweight::captionPlate() {
    return QRectF(plateInset, rowTop + plateInset, labelSize.width() - 2 * plateInset,
                  rowHeight - 2 * plateInset);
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
    m_row.reset();
    m_picture->setContent(content.configuration, content.ship, content.isMoving);
    update();
}

const RailResourcePaperweight::CaptionRow& RailResourcePaperweight::captionRow() {
    // The tile repaints with the weather: the fit is made when the texts change (the row's size
    // is fixed).
    if (m_row)
        return *m_row;
    ++m_fits;
    const QRectF plate = captionPlate();
    // The captions keep as far from the plate's ends as its corners are round, so none touches
    // its edge. In that room the figure keeps to its column and the detail group takes the rest.
    const double left = plate.left() + plateRadius;
    const double right = plate.right() - plateRadius;
    const bool symbol = showsSymbol(m_content);
    const double symbolRoom = symbol ? resourceSymbolSize + 2 : 0;
    const double textsRoom = right - left - captionSpacing - symbolRoom;

    QFont valueFont;
    valueFont.setPixelSize(12);
    valueFont.setWeight(QFont::Bold);
    QFont detailFont;
    detailFont.setPixelSize(11);
    detailFont.setWeight(QFont::Medium);
    if (m_content.value.size() > 3)
        detailFont.setStretch(QFont::Condensed);
    const double valueColumn = std::min(double(valueWidth(m_content.value)), textsRoom);
    const CaptionFonts fonts =
        fittedCaptions(valueFont, m_content.value, valueColumn, detailFont, m_content.detail, textsRoom);
    CaptionRow row;
    const QFontMetricsF valueMetrics(fonts.value);
    row.valueFont = fonts.value;
    row.value = valueMetrics.elidedText(m_content.value, Qt::ElideRight, valueColumn);
    row.valueBaseline = rowBaseline(valueMetrics);

    const double textRoom = textsRoom - std::min(valueColumn, valueMetrics.horizontalAdvance(row.value));
    const QFontMetricsF metrics(fonts.detail);
    row.detailFont = fonts.detail;
    row.detail = metrics.elidedText(m_content.detail, Qt::ElideRight, textRoom);
    row.detailBaseline = rowBaseline(metrics);
    const double textWidth = std::min(textRoom, metrics.horizontalAdvance(row.detail));
    // The group sits at the trailing end of the row.
    row.detailX = right - textWidth - symbolRoom;
    if (symbol) {
        row.symbol = QRectF(row.detailX, rowTop + (rowHeight - resourceSymbolSize) / 2, resourceSymbolSize,
                            resourceSymbolSize);
        row.detailX += symbolRoom;
    }
    m_row = row;
    return *m_row;
}

void RailResourcePaperweight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();

    const QRectF plate = captionPlate();
    painter.setPen(Qt::NoPen);
    painter.setBrush(plateTint(scheme));
    painter.drawRoundedRect(plate, plateRadius, plateRadius);
    // Edged as the picture's glass above it is.
    painter.setPen(QPen(SystemColors::withOpacity(SystemColors::primary(scheme), 0.23), 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(plate.adjusted(0.4, 0.4, -0.4, -0.4), plateRadius - 0.4, plateRadius - 0.4);

    // Both captions in the one readable colour: in a fainter one the detail's thin strokes (a
    // dash, or a detail made smaller and tightened to fit) read below 4.5:1 on the plate.
    const QColor colour = captionColour(SystemColors::primary(scheme), scheme);
    const CaptionRow& row = captionRow();
    painter.setFont(row.valueFont);
    painter.setPen(colour);
    painter.drawText(QPointF(plate.left() + plateRadius, row.valueBaseline), row.value);

    // At the row's size an outline's lines are a fraction of a pixel and read faint: the solid form.
    if (row.symbol) {
        const QString solid = m_content.symbol + QStringLiteral(".fill");
        SymbolIcon::paint(painter, *row.symbol, SymbolIcon::has(solid) ? solid : m_content.symbol, colour);
    }
    painter.setFont(row.detailFont);
    painter.setPen(colour);
    painter.drawText(QPointF(row.detailX, row.detailBaseline), row.detail);
}

} // namespace tallix
