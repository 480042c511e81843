#pragma once
// The outline of every hover card beside the rail: a rectangle with 18-point round corners and
// a small arrow (20 points at its base, 9 deep, tip rounded at 2) on the edge facing the rail.
// The rectangle given includes the arrow's 9-point strips on the left and the right.
#include <QPainterPath>
#include <QRectF>

namespace tallix {

// The card's side that faces the rail: leading is the left edge, trailing the right.
enum class ArrowEdge { leading, trailing };

class QuotaDetailCardShape {
  public:
    static constexpr double arrowDepth = 9;
    static constexpr double cornerRadius = 18;
    static constexpr double arrowHalfBase = 10;
    static constexpr double arrowTipRadius = 2;
    // The arrow's centre keeps this far from the body's top and bottom.
    static constexpr double arrowInset = 28;

    // arrowOffset: how far the arrow sits below the body's middle (negative: above).
    QuotaDetailCardShape(ArrowEdge arrowEdge, double arrowOffset)
        : m_arrowEdge(arrowEdge), m_arrowOffset(arrowOffset) {}

    ArrowEdge arrowEdge() const { return m_arrowEdge; }
    double arrowOffset() const { return m_arrowOffset; }

    // The closed outline, clockwise on screen.
    QPainterPath path(const QRectF& rect) const;

    // The rectangle without the arrow strips.
    static QRectF body(const QRectF& rect);
    // The height of the arrow's tip: the body's middle plus the offset, kept 28 points inside
    // the body (the bottom bound wins for a body shorter than 56 points).
    double arrowCentreY(const QRectF& rect) const;

  private:
    ArrowEdge m_arrowEdge;
    double m_arrowOffset;
};

} // namespace tallix
