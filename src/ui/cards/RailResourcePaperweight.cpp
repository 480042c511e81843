#include "ui/cards/RailResourcePaperweight.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/SymbolIcon.h"
#include "ui/railpaperweight/RailPaperweightView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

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

// The caption is drawn on the weather, which can be as dark as the dark text or as light as
// the light text, and the weather's ship sails behind the tiles: a soft plate of the opposite
// tone under the caption's whole line keeps its glyphs apart from whatever lies behind them.
// extra is more to cover, in the caption's baseline coordinates.
void drawCaptionHalo(QPainter& painter, QPointF baseline, const QFont& font, const QString& text,
                     ColorScheme scheme, const QRectF& extra = {}) {
    const bool dark = scheme == ColorScheme::dark;
    const GlowImage halo = GlowImageCache::shared().layers(
        QStringLiteral("rail-caption-plate|%1|%2|%3|%4,%5,%6,%7")
            .arg(font.key(), text)
            .arg(dark)
            .arg(extra.x())
            .arg(extra.y())
            .arg(extra.width())
            .arg(extra.height()),
        [&] {
            QPainterPath glyphs;
            glyphs.addText(QPointF(0, 0), font, text);
            const QFontMetricsF metrics(font);
            QPainterPath plate;
            plate.addRoundedRect(QRectF(0, -metrics.ascent(), metrics.horizontalAdvance(text),
                                        metrics.ascent() + metrics.descent()),
                                 3, 3);
            if (!extra.isEmpty())
                plate.addRoundedRect(extra, 3, 3);
            QPainterPathStroker stroker;
            stroker.setWidth(4);
            stroker.setJoinStyle(Qt::RoundJoin);
            stroker.setCapStyle(Qt::RoundCap);
            QPainterPath ring = stroker.createStroke(glyphs);
            ring.addPath(glyphs);
            ring.setFillRule(Qt::WindingFill);
            stroker.setWidth(5);
            QPainterPath plateRing = stroker.createStroke(plate);
            plateRing.addPath(plate);
            plateRing.setFillRule(Qt::WindingFill);
            ring = ring.united(plateRing);
            return ring;
        },
        {GlowLayer{1.2, dark ? QColor::fromRgbF(0, 0, 0, 0.85f) : QColor::fromRgbF(1, 1, 1, 0.92f)}},
        painter.device()->devicePixelRatioF());
    painter.save();
    painter.translate(baseline);
    halo.draw(painter);
    painter.restore();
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

    QFont valueFont;
    valueFont.setPixelSize(12);
    valueFont.setWeight(QFont::Bold);
    const QFont valueShown = fitted(valueFont, m_content.value, w);
    const QFontMetricsF valueMetrics(valueShown);
    const QString value = valueMetrics.elidedText(m_content.value, Qt::ElideRight, w);
    const QPointF valueBaseline(0, rowBaseline(valueMetrics));
    drawCaptionHalo(painter, valueBaseline, valueShown, value, scheme);
    painter.setFont(valueShown);
    painter.setPen(SystemColors::primary(scheme));
    painter.drawText(valueBaseline, value);

    QFont detailFont;
    detailFont.setPixelSize(11);
    detailFont.setWeight(QFont::Medium);
    if (m_content.value.size() > 3)
        detailFont.setStretch(QFont::Condensed);
    const double groupWidth = 62 - w;
    const bool symbol = showsSymbol(m_content);
    const double textRoom = groupWidth - (symbol ? resourceSymbolSize + 2 : 0);
    const QFont detailShown = fitted(detailFont, m_content.detail, textRoom);
    const QFontMetricsF metrics(detailShown);
    const QString detail = metrics.elidedText(m_content.detail, Qt::ElideRight, textRoom);
    const double textWidth = std::min(textRoom, metrics.horizontalAdvance(detail));
    const QColor detailColour = SystemColors::withOpacity(SystemColors::primary(scheme), 0.8);
    // The group sits at the trailing end of its column.
    double x = labelSize.width() - textWidth - (symbol ? resourceSymbolSize + 2 : 0);
    const QRectF symbolRect(x, rowTop + (rowHeight - resourceSymbolSize) / 2, resourceSymbolSize,
                            resourceSymbolSize);
    if (symbol)
        x += resourceSymbolSize + 2;
    const QPointF detailBaseline(x, rowBaseline(metrics));
    drawCaptionHalo(painter, detailBaseline, detailShown, detail, scheme,
                    symbol ? symbolRect.translated(-detailBaseline) : QRectF());
    if (symbol)
        SymbolIcon::paint(painter, symbolRect, m_content.symbol, detailColour);
    painter.setFont(detailShown);
    painter.setPen(detailColour);
    painter.drawText(detailBaseline, detail);
}

} // namespace tallix
