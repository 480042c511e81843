#include "ui/rail/QuotaArc.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/PaintRatio.h"
#include "ui/drawing/SystemColors.h"
#include "ui/rail/SeverityStyle.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>
#include <numbers>

namespace tallix::QuotaArc {

namespace {

// Cached glow images are made for these steps of the fraction and the pulse.
constexpr double fractionSteps = 1000;
constexpr double pulseSteps = 24;

double quantised(double value, double steps) {
    return std::round(value * steps) / steps;
}

QPainterPath roundStroke(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setMiterLimit(10);
    return stroker.createStroke(path);
}

qreal ratioOf(const QPainter& painter) {
    return PaintRatio::of(painter);
}

} // namespace

void paintPulse(QPainter& painter, QPointF centre, double diameter, double lineWidth, double remainingPercent,
                ColorScheme scheme, double p) {
    const double fraction = filledFraction(remainingPercent);
    if (fraction <= 0)
        return;
    const double step = quantised(std::clamp(p, 0.0, 1.0), pulseSteps);
    const double scale = 1.04 + 0.14 * step;
    const double blur = GaussianBlur::blurSigma(4 - step);
    const double shadow = GaussianBlur::shadowSigma(4);
    const QColor red = SystemColors::withOpacity(SystemColors::red(scheme), 0.28);
    const double f = quantised(fraction, fractionSteps);
    // Scaled before the blur, so the blur is the same on screen whatever the scale.
    // The blurred stroke, and behind it its own shadow: the blur spread again, at the stroke's
    // opacity times the shadow's.
    GlowImage image = GlowImageCache::shared().layers(
        QStringLiteral("pulse|%1|%2|%3|%4").arg(diameter).arg(lineWidth).arg(f).arg(step),
        [&] { return roundStroke(arcPath({0, 0}, diameter * scale, f), (lineWidth + 8) * scale); },
        {GlowLayer{std::hypot(blur, shadow), SystemColors::withOpacity(red, red.alphaF())},
         GlowLayer{blur, red}},
        ratioOf(painter));
    image.origin += centre;
    image.draw(painter);
}

double filledFraction(double r) {
    if (r <= 0)
        return 1;
    if (std::isnan(r))
        return 0;
    return std::clamp(r / 100, 0.0, 1.0);
}

double pulsePhase(double t) {
    return (1 - std::cos(2 * std::numbers::pi * t / 1.24)) / 2;
}

QPainterPath arcPath(QPointF centre, double diameter, double fraction) {
    const double radius = diameter / 2;
    const QRectF box(centre.x() - radius, centre.y() - radius, diameter, diameter);
    QPainterPath path;
    if (fraction <= 0)
        return path;
    path.arcMoveTo(box, 90);
    path.arcTo(box, 90, -360 * std::min(fraction, 1.0));
    return path;
}

void paintTrack(QPainter& painter, QPointF centre, double diameter, double lineWidth, const QColor& colour) {
    if (colour.alpha() == 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    painter.restore();
}

void paintArc(QPainter& painter, QPointF centre, double diameter, double lineWidth, double remainingPercent,
              QuotaSeverity severity, ColorScheme scheme) {
    const double fraction = filledFraction(remainingPercent);
    if (fraction <= 0)
        return;

    const auto glow = SeverityStyle::threeLayerGlow(severity, scheme);
    if (!glow.isEmpty()) {
        const double f = quantised(fraction, fractionSteps);
        GlowImage image = GlowImageCache::shared().layers(
            QStringLiteral("arcglow|%1|%2|%3").arg(diameter).arg(lineWidth).arg(f),
            [&] { return roundStroke(arcPath({0, 0}, diameter, f), lineWidth); },
            SeverityStyle::asLayers(glow), ratioOf(painter));
        image.origin += centre;
        image.draw(painter);
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(SeverityStyle::severityColor(severity, scheme), lineWidth, Qt::SolidLine, Qt::RoundCap,
             Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(arcPath(centre, diameter, fraction), pen);
    painter.restore();
}

} // namespace tallix::QuotaArc
