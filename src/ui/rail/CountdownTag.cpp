#include "ui/rail/CountdownTag.h"
#include "core/format/Formatting.h"
#include "core/usage/ResetRemainingText.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/PaintRatio.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/rail/RailAccessibility.h"
#include "ui/rail/SeverityStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tallix {

namespace {

// The capsule's material. The desktop's thin material blurs what lies behind it, but here the
// weather beneath is drawn under the rail's kept picture at every tick, and a blur would have to
// follow it there; a dense tint keeps the capsule within a narrow band whatever the sky.
constexpr double tagMaterialOpacity = 0.85;

QColor tagMaterial(ColorScheme scheme) {
    QColor tint = SystemColors::ultraThinMaterial(scheme);
    tint.setAlphaF(static_cast<float>(tagMaterialOpacity));
    return tint;
}

// A translucent colour laid over an opaque one.
QColor tagComposite(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return SystemColors::rgb(a * top.redF() + (1 - a) * under.redF(),
                             a * top.greenF() + (1 - a) * under.greenF(),
                             a * top.blueF() + (1 - a) * under.blueF());
}

// What the text is judged against: the material over the sky furthest from the text's side (the
// light one over black, the dark one over white), under the glow's inner layer when it glows.
QColor tagBackdropAtWorst(QuotaSeverity severity, ColorScheme scheme) {
    QColor backdrop = tagComposite(tagMaterial(scheme), scheme == ColorScheme::dark ? Qt::white : Qt::black);
    if (const auto glow = SeverityStyle::twoLayerGlow(severity, scheme); !glow.isEmpty())
        backdrop = tagComposite(glow.first().colour, backdrop);
    return backdrop;
}

} // namespace

CountdownTag::CountdownTag(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    RailAccessibility::install();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        m_picture = QImage();
        update();
    });
}

void CountdownTag::setContent(const Content& content, const QDateTime& now) {
    m_content = content;
    m_picture = QImage();
    m_now = now;
    refreshTexts();
}

void CountdownTag::setNow(const QDateTime& now) {
    m_now = now;
    refreshTexts();
}

void CountdownTag::refreshTexts() {
    const QString text = ResetRemainingText::compact(m_content.resetAt, m_now);
    if (text != m_text) {
        m_text = text;
        m_picture = QImage();
    }
    const QString spoken = ResetRemainingText::accessibilityLabel(m_content.resetAt, m_now);
    if (spoken != m_spokenLabel) {
        m_spokenLabel = spoken;
        PlainToolTip::set(this, spoken);
        RailAccessibility::notifyNameChanged(this);
    }
    resize(sizeHint());
    updateGeometry();
    update();
}

QString CountdownTag::badgeText() const {
    if (!m_content.credits || *m_content.credits <= 0)
        return {};
    return QString::number(*m_content.credits) + QLatin1Char('r');
}

QString CountdownTag::accessibleValue() const {
    if (!m_content.credits || *m_content.credits <= 0)
        return {};
    return Formatting::counted(*m_content.credits, "reset credit", "reset credits") +
           QStringLiteral(" available");
}

QFont CountdownTag::textFont() const {
    QFont f = font();
    f.setPixelSize(m_content.isCondensed ? 9 : 11);
    f.setWeight(QFont::Bold);
    return f;
}

QFont CountdownTag::badgeFont() const {
    QFont f = font();
    f.setPixelSize(m_content.isCondensed ? 7 : 8);
    f.setWeight(QFont::DemiBold);
    return f;
}

QSize CountdownTag::sizeHint() const {
    double width = QFontMetricsF(textFont()).horizontalAdvance(m_text);
    const QString badge = badgeText();
    if (!badge.isEmpty())
        width += spacing() + QFontMetricsF(badgeFont()).horizontalAdvance(badge);
    return QSize(static_cast<int>(std::ceil(width + 2 * padding())), tagHeight());
}

void CountdownTag::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = PaintRatio::of(painter);
    if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio || m_picture.size() != size() * ratio) {
        m_picture = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter content(&m_picture);
        paintContent(content, ratio);
    }
    painter.drawImage(QPointF(0, 0), m_picture);
}

void CountdownTag::paintContent(QPainter& painter, qreal ratio) const {
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();
    const QRectF bounds = rect();
    const double radius = bounds.height() / 2;
    const bool reducesTransparency = m_appearance->reduceTransparency();
    const QColor fill = reducesTransparency ? SystemColors::withOpacity(SystemColors::primary(scheme), 0.1)
                                            : tagMaterial(scheme);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(bounds, radius, radius);

    // On the material, the system colour where it reads over any sky, else its hue made lighter
    // or darker just enough.
    const QColor system = SeverityStyle::severityColor(m_content.severity, scheme);
    const QColor colour =
        reducesTransparency ? system
                            : SystemColors::readable(system, tagBackdropAtWorst(m_content.severity, scheme));
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(m_text);
    const QString badge = badgeText();
    const QFont smallFont = badgeFont();
    const QFontMetricsF badgeMetrics(smallFont);
    const double contentWidth =
        textWidth + (badge.isEmpty() ? 0 : spacing() + badgeMetrics.horizontalAdvance(badge));
    double x = (bounds.width() - contentWidth) / 2;
    const double baseline = (bounds.height() + metrics.ascent() - metrics.descent()) / 2;

    const auto glow = SeverityStyle::twoLayerGlow(m_content.severity, scheme);
    if (!glow.isEmpty()) {
        GlowImage image = GlowImageCache::shared().layers(
            QStringLiteral("tagtext|%1|%2").arg(m_text, font.key()),
            [&] {
                QPainterPath shape;
                shape.addText(QPointF(0, 0), font, m_text);
                return shape;
            },
            SeverityStyle::asLayers(glow), ratio);
        image.origin += QPointF(x, baseline);
        image.draw(painter);
    }
    painter.setPen(colour);
    painter.setFont(font);
    painter.drawText(QPointF(x, baseline), m_text);
    if (!badge.isEmpty()) {
        x += textWidth + spacing();
        const double badgeBaseline = (bounds.height() + badgeMetrics.ascent() - badgeMetrics.descent()) / 2;
        painter.setFont(smallFont);
        painter.drawText(QPointF(x, badgeBaseline), badge);
    }
}

} // namespace tallix
