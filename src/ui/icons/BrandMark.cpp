#include "ui/icons/BrandMark.h"
#include "ui/drawing/SystemColors.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <numbers>

namespace tallix::BrandMark {

namespace {

// Angles measured towards positive y, which points down: 90 degrees is straight down.
QPointF polar(QPointF c, double radius, double radians) {
    return c + QPointF(radius * std::cos(radians), radius * std::sin(radians));
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

std::array<QPointF, 6> hexagon(QPointF c, double w) {
    std::array<QPointF, 6> corners;
    for (int i = 0; i < 6; ++i)
        corners[i] = polar(c, 0.46 * w, radians(i * 60.0 - 90));
    return corners;
}

QPen roundPen(const QColor& colour, double width, Qt::PenJoinStyle join) {
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, join);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

bool has(const AIToolID& id) {
    return id == AIToolID::claude() || id == AIToolID::cursor() || id == AIToolID::grok() ||
           id == AIToolID::gemini();
}

QRectF centredSquare(const QRectF& area) {
    const double side = std::min(area.width(), area.height());
    return QRectF(area.left() + (area.width() - side) / 2, area.top() + (area.height() - side) / 2, side,
                  side);
}

QPainterPath claudeRays(QPointF c, double w) {
    static constexpr std::array<double, 12> lengths = {0.47, 0.30, 0.40, 0.33, 0.46, 0.29,
                                                       0.42, 0.35, 0.47, 0.31, 0.39, 0.34};
    QPainterPath path;
    for (int i = 0; i < 12; ++i) {
        const double angle = radians(i * 30.0 - 90) + (i % 3 == 0 ? 0.08 : -0.05);
        path.moveTo(polar(c, 0.05 * w, angle));
        path.lineTo(polar(c, lengths[i] * w, angle));
    }
    return path;
}

QPainterPath cursorTopFace(QPointF c, double w) {
    const auto v = hexagon(c, w);
    QPainterPath path;
    path.moveTo(v[0]);
    path.lineTo(v[1]);
    path.lineTo(c);
    path.lineTo(v[5]);
    path.closeSubpath();
    return path;
}

QPainterPath cursorLeftFace(QPointF c, double w) {
    const auto v = hexagon(c, w);
    QPainterPath path;
    path.moveTo(v[5]);
    path.lineTo(c);
    path.lineTo(v[3]);
    path.lineTo(v[4]);
    path.closeSubpath();
    return path;
}

QPainterPath cursorOutline(QPointF c, double w) {
    const auto v = hexagon(c, w);
    QPainterPath path;
    path.moveTo(v[0]);
    for (int i = 1; i < 6; ++i)
        path.lineTo(v[i]);
    path.closeSubpath();
    for (int i : {0, 2, 4}) {
        path.moveTo(c);
        path.lineTo(v[i]);
    }
    return path;
}

QPainterPath grokDisc(QPointF c, double w) {
    const double r = 0.36 * w;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPainterPath path;
    // Qt's arc angles turn the other way (counter-clockwise on screen), hence the signs.
    path.arcMoveTo(box, -14);
    path.arcTo(box, -14, -(318 - 14));
    path.moveTo(c.x() + 0.9702957262759965 * r, c.y() + 0.24192189559966773 * r);
    path.lineTo(c.x() - 0.05 * r, c.y() + 0.24192189559966773 * r);
    return path;
}

QPainterPath geminiStar(QPointF c, double w) {
    QPainterPath path;
    path.moveTo(c.x(), c.y() - w / 2);
    path.quadTo(c.x() + 0.11 * w, c.y() - 0.11 * w, c.x() + w / 2, c.y());
    path.quadTo(c.x() + 0.11 * w, c.y() + 0.11 * w, c.x(), c.y() + w / 2);
    path.quadTo(c.x() - 0.11 * w, c.y() + 0.11 * w, c.x() - w / 2, c.y());
    path.quadTo(c.x() - 0.11 * w, c.y() - 0.11 * w, c.x(), c.y() - w / 2);
    path.closeSubpath();
    path.setFillRule(Qt::WindingFill);
    return path;
}

void paint(QPainter& painter, const QRectF& area, const AIToolID& id, const QColor& colour) {
    if (!has(id))
        return;
    const QRectF square = centredSquare(area);
    const QPointF c = square.center();
    const double w = square.width();
    if (w <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (id == AIToolID::claude()) {
        painter.strokePath(claudeRays(c, w), roundPen(colour, 0.11 * w, Qt::MiterJoin));
    } else if (id == AIToolID::cursor()) {
        painter.fillPath(cursorTopFace(c, w), SystemColors::withOpacity(colour, 0.28));
        painter.fillPath(cursorLeftFace(c, w), SystemColors::withOpacity(colour, 0.62));
        painter.strokePath(cursorOutline(c, w), roundPen(colour, 0.07 * w, Qt::RoundJoin));
    } else if (id == AIToolID::grok()) {
        painter.strokePath(grokDisc(c, w), roundPen(colour, 0.17 * w, Qt::RoundJoin));
    } else {
        painter.fillPath(geminiStar(c, w), colour);
    }
    painter.restore();
}

} // namespace tallix::BrandMark
