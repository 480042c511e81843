#include "ui/rail/RailDetailCardSurface.h"
#include "ui/drawing/GaussianBlur.h"
#include "ui/drawing/GlowImageCache.h"
#include "ui/drawing/PaintRatio.h"
#include "ui/drawing/SystemColors.h"

#include <QPainter>
#include <QPainterPathStroker>

namespace tallix {

void RailDetailCardSurface::paint(QPainter& painter, const QRectF& rect, ColorScheme scheme) const {
    const QPainterPath outline = m_shape.path(rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline, SystemColors::regularMaterial(scheme));
    painter.strokePath(outline, QPen(SystemColors::withOpacity(SystemColors::primary(scheme), 0.18), 0.5));

    if (m_showsCriticalGlow) {
        const QColor edge = SystemColors::withOpacity(SystemColors::red(scheme), 0.92);
        const QString key = QStringLiteral("cardglow|%1x%2|%3|%4|%5")
                                .arg(rect.width())
                                .arg(rect.height())
                                .arg(m_shape.arrowEdge() == ArrowEdge::leading ? 'l' : 't')
                                .arg(m_shape.arrowOffset())
                                .arg(edge.rgba(), 8, 16);
        const qreal ratio = PaintRatio::of(painter);
        // Two shadows of the red edge, the wider one behind; each as strong as the edge itself.
        GlowImage glow = GlowImageCache::shared().layers(
            key,
            [&] {
                // Made at the origin, so a card moved around reuses its glow.
                QPainterPathStroker stroker;
                stroker.setWidth(2);
                return stroker.createStroke(m_shape.path(QRectF(QPointF(0, 0), rect.size())));
            },
            {GlowLayer{GaussianBlur::shadowSigma(16),
                       SystemColors::withOpacity(SystemColors::red(scheme), 0.55 * edge.alphaF())},
             GlowLayer{GaussianBlur::shadowSigma(7),
                       SystemColors::withOpacity(SystemColors::red(scheme), 0.9 * edge.alphaF())}},
            ratio);
        glow.origin += rect.topLeft();
        glow.draw(painter);
        painter.strokePath(outline, QPen(edge, 2));
    }
    painter.restore();
}

} // namespace tallix
