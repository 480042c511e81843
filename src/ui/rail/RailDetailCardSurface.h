#pragma once
// The surface of every hover card beside the rail, in the card outline: a translucent fill, a
// hairline, and for a critical limit a red edge with a red glow.
#include "core/appearance/AppearanceSource.h"
#include "ui/rail/QuotaDetailCardShape.h"

#include <QRectF>

class QPainter;

namespace tallix {

class RailDetailCardSurface {
  public:
    RailDetailCardSurface(bool showsCriticalGlow, ArrowEdge arrowEdge, double arrowOffset)
        : m_showsCriticalGlow(showsCriticalGlow), m_shape(arrowEdge, arrowOffset) {}

    bool showsCriticalGlow() const { return m_showsCriticalGlow; }
    const QuotaDetailCardShape& shape() const { return m_shape; }

    // Paints into rect (arrow strips included). The glow reaches about 24 points beyond it.
    void paint(QPainter& painter, const QRectF& rect, ColorScheme scheme) const;

  private:
    bool m_showsCriticalGlow;
    QuotaDetailCardShape m_shape;
};

} // namespace tallix
