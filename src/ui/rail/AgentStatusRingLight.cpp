#include "ui/rail/AgentStatusRingLight.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/PaintRatio.h"
#include "ui/rail/AgentBreathingMotion.h"
#include "ui/rail/AgentPhaseStyle.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>

namespace tallix {

namespace {

// Glow images are made for these steps of the thickness.
constexpr double thicknessSteps = 8;

QPainterPath ringArea(double diameter, double lineWidth) {
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), diameter / 2, diameter / 2);
    QPainterPathStroker stroker;
    stroker.setWidth(lineWidth);
    return stroker.createStroke(circle);
}

} // namespace

QColor AgentStatusRingLight::color() const {
    return AgentPhaseStyle::statusColor(m_phase).value_or(QColor(Qt::transparent));
}

bool AgentStatusRingLight::animates(bool reduceMotion) const {
    return m_phase != CodexAgentPhase::idle && !reduceMotion;
}

AgentStatusRingLight::Frame AgentStatusRingLight::frame(double t, bool reduceMotion) const {
    const double thickness = animates(reduceMotion) ? AgentBreathingMotion::thickness(t) : 4;
    const double intensity = AgentBreathingMotion::intensity(thickness);
    return Frame{thickness, intensity, intensity * (m_isHovered ? 0.7 : 0.54),
                 intensity * (m_isHovered ? 0.42 : 0.3)};
}

QRectF AgentStatusRingLight::frameRect(QPointF centre) const {
    const double side = m_diameter + 10;
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

void AgentStatusRingLight::paint(QPainter& painter, QPointF centre, double t, bool reduceMotion) const {
    const QColor colour = color();
    if (colour.alpha() == 0)
        return;
    const Frame f = frame(t, reduceMotion);
    const qreal ratio = PaintRatio::of(painter);
    const QString colourKey = QString::number(colour.rgba(), 16);

    GlowImage thin = GlowImageCache::shared().layers(
        QStringLiteral("ringthin|%1|%2").arg(m_diameter).arg(colourKey),
        [&] { return ringArea(m_diameter, 1); }, {GlowLayer{GaussianBlur::blurSigma(1), colour}}, ratio);
    thin.origin += centre;
    thin.draw(painter, f.thinOpacity);

    const double thickness = std::round(f.thickness * thicknessSteps) / thicknessSteps;
    // The glow ring sits in a (d + T) square: its centre line runs on that square's circle.
    GlowImage glow = GlowImageCache::shared().layers(
        QStringLiteral("ringglow|%1|%2|%3").arg(m_diameter).arg(thickness).arg(colourKey),
        [&] { return ringArea(m_diameter + thickness, thickness); },
        {GlowLayer{GaussianBlur::blurSigma(0.48 * thickness), colour}}, ratio);
    glow.origin += centre;
    glow.draw(painter, f.glowOpacity);
}

} // namespace tallix
