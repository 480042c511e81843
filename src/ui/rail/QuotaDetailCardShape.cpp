#include "ui/rail/QuotaDetailCardShape.h"

#include <cmath>
#include <numbers>

namespace tallix {

namespace {

double length(QPointF v) {
    return std::hypot(v.x(), v.y());
}

// Qt's arc angles: degrees, counter-clockwise on screen.
double qtAngle(QPointF from, QPointF to) {
    return std::atan2(-(to.y() - from.y()), to.x() - from.x()) * 180 / std::numbers::pi;
}

// A line from the current point to where a circle of the radius touches both the line towards
// corner and the line from corner to towards, then the arc between the two touching points.
void addTangentArc(QPainterPath& path, QPointF corner, QPointF towards, double radius) {
    const QPointF from = path.currentPosition();
    const QPointF a = from - corner;
    const QPointF b = towards - corner;
    const double la = length(a);
    const double lb = length(b);
    if (la <= 0 || lb <= 0 || radius <= 0) {
        path.lineTo(corner);
        return;
    }
    const QPointF ua = a / la;
    const QPointF ub = b / lb;
    const double cosine = std::clamp(ua.x() * ub.x() + ua.y() * ub.y(), -1.0, 1.0);
    const double angle = std::acos(cosine);
    if (angle <= 1e-9 || std::abs(angle - std::numbers::pi) <= 1e-9) {
        path.lineTo(corner);
        return;
    }
    const double reach = radius / std::tan(angle / 2);
    const QPointF start = corner + ua * reach;
    const QPointF end = corner + ub * reach;
    const QPointF bisector = (ua + ub) / length(ua + ub);
    const QPointF centre = corner + bisector * (radius / std::sin(angle / 2));
    path.lineTo(start);
    const double startAngle = qtAngle(centre, start);
    double sweep = qtAngle(centre, end) - startAngle;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
}

} // namespace

QRectF QuotaDetailCardShape::body(const QRectF& rect) {
    return rect.adjusted(arrowDepth, 0, -arrowDepth, 0);
}

double QuotaDetailCardShape::arrowCentreY(const QRectF& rect) const {
    const QRectF b = body(rect);
    double y = b.center().y() + m_arrowOffset;
    y = std::max(y, b.top() + arrowInset);
    y = std::min(y, b.bottom() - arrowInset);
    return y;
}

QPainterPath QuotaDetailCardShape::path(const QRectF& rect) const {
    const QRectF b = body(rect);
    const double y = arrowCentreY(rect);
    QPainterPath path;
    path.moveTo(b.left() + cornerRadius, b.top());
    addTangentArc(path, b.topRight(), b.bottomRight(), cornerRadius);
    if (m_arrowEdge == ArrowEdge::trailing) {
        path.lineTo(b.right(), y - arrowHalfBase);
        addTangentArc(path, QPointF(rect.right(), y), QPointF(b.right(), y + arrowHalfBase), arrowTipRadius);
        path.lineTo(b.right(), y + arrowHalfBase);
    }
    addTangentArc(path, b.bottomRight(), b.bottomLeft(), cornerRadius);
    addTangentArc(path, b.bottomLeft(), b.topLeft(), cornerRadius);
    if (m_arrowEdge == ArrowEdge::leading) {
        path.lineTo(b.left(), y + arrowHalfBase);
        addTangentArc(path, QPointF(rect.left(), y), QPointF(b.left(), y - arrowHalfBase), arrowTipRadius);
        path.lineTo(b.left(), y - arrowHalfBase);
    }
    addTangentArc(path, b.topLeft(), b.topRight(), cornerRadius);
    path.closeSubpath();
    return path;
}

} // namespace tallix
