#include "ui/cards/QuotaProgressBar.h"
#include "core/format/Formatting.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/SystemColors.h"
#include "ui/rail/SeverityStyle.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace tallix {

namespace {

double fraction(double remainingPercent) {
    if (std::isnan(remainingPercent))
        return 0;
    return std::clamp(remainingPercent / 100, 0.0, 1.0);
}

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const double radius = rect.height() / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

QuotaProgressBar::QuotaProgressBar(double remainingPercent, QuotaSeverity severity, QWidget* parent)
    : QWidget(parent), m_remainingPercent(remainingPercent), m_severity(severity) {
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
    CardAccessibility::describe(this, QAccessible::ProgressBar, QStringLiteral("Quota remaining"),
                                Formatting::wholePercent(remainingPercent) + QStringLiteral(" percent"));
}

double QuotaProgressBar::fillFraction() const {
    return fraction(m_remainingPercent);
}

void QuotaProgressBar::paint(QPainter& painter, const QRectF& rect, double remainingPercent,
                             QuotaSeverity severity, ColorScheme scheme) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(SystemColors::secondary(scheme), 0.18));
    painter.drawPath(capsule(rect));

    if (severity == QuotaSeverity::critical) {
        const QColor red = SystemColors::red(scheme);
        QPainterPathStroker stroker;
        stroker.setWidth(2);
        const QPainterPath outline = stroker.createStroke(capsule(rect));
        // Two red shadows of the outline, the wider one behind; made at the origin so every
        // bar of this size shares them.
        GlowImage glow = GlowImageCache::shared().layers(
            QStringLiteral("barOutline|%1x%2").arg(rect.width()).arg(rect.height()),
            [&] { return stroker.createStroke(capsule(QRectF(QPointF(0, 0), rect.size()))); },
            {GlowLayer{GaussianBlur::shadowSigma(12), SystemColors::withOpacity(red, 0.85 * 0.9)},
             GlowLayer{GaussianBlur::shadowSigma(5), SystemColors::withOpacity(red, 0.9)}},
            ratio);
        glow.origin += rect.topLeft();
        glow.draw(painter);
        painter.setBrush(SystemColors::withOpacity(red, 0.9));
        painter.drawPath(outline);
    }

    const double f = fraction(remainingPercent);
    if (f > 0) {
        const QRectF fill(rect.topLeft(), QSizeF(rect.width() * f, rect.height()));
        const QList<GlowLayer> layers =
            SeverityStyle::asLayers(SeverityStyle::threeLayerGlow(severity, scheme));
        if (!layers.isEmpty()) {
            GlowImage glow = GlowImageCache::shared().layers(
                QStringLiteral("barFill|%1x%2").arg(fill.width()).arg(fill.height()),
                [&] { return capsule(QRectF(QPointF(0, 0), fill.size())); }, layers, ratio);
            glow.origin += fill.topLeft();
            glow.draw(painter);
        }
        painter.setBrush(SeverityStyle::severityColor(severity, scheme));
        painter.drawPath(capsule(fill));
    }
    painter.restore();
}

} // namespace tallix
