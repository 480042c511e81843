#include "ui/hudview/RailBorderOverlay.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/PaintRatio.h"
#include "ui/drawing/SystemColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace tallix {

namespace {

QPainterPath outline(const QRectF& rect, double inset) {
    QPainterPath path;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    path.addRoundedRect(r, RailBorderOverlay::cornerRadius - inset, RailBorderOverlay::cornerRadius - inset);
    return path;
}

} // namespace

RailBorderOverlay::RailBorderOverlay(AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

void RailBorderOverlay::setBorderOpacity(double opacity) {
    if (opacity == m_borderOpacity)
        return;
    m_borderOpacity = opacity;
    update();
}

void RailBorderOverlay::setGlowOpacity(double opacity) {
    if (opacity == m_glowOpacity)
        return;
    m_glowOpacity = opacity;
    update();
}

void RailBorderOverlay::paintEvent(QPaintEvent*) {
    if (m_borderOpacity <= 0 && m_glowOpacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_glowOpacity > 0) {
        // The stroke's two shadows, blurred once per size and kept; clipped inside the edge.
        const QColor red = SystemColors::red(ColorScheme::light);
        const QString key = QStringLiteral("railCriticalGlow:%1x%2").arg(width()).arg(height());
        const GlowImage glow = GlowImageCache::shared().layers(
            key,
            [bounds] {
                QPainterPathStroker stroker;
                stroker.setWidth(1.5);
                return stroker.createStroke(outline(bounds, 0.75));
            },
            {GlowLayer{GaussianBlur::shadowSigma(18), SystemColors::withOpacity(red, 0.8)},
             GlowLayer{GaussianBlur::shadowSigma(8), red}},
            PaintRatio::of(painter));
        painter.save();
        painter.setClipPath(outline(bounds, 0));
        glow.draw(painter, m_glowOpacity);
        painter.setOpacity(m_glowOpacity);
        painter.setPen(QPen(SystemColors::withOpacity(red, 0.86), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline(bounds, 0.75));
        painter.restore();
    }
    if (m_borderOpacity > 0) {
        painter.setOpacity(m_borderOpacity);
        painter.setPen(QPen(SystemColors::separator(m_appearance->colorScheme()), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline(bounds, 0.25));
    }
}

} // namespace tallix
