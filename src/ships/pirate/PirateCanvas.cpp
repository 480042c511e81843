// The painted square-sail picture of the pirate ships and its emblems.
#include "ships/pirate/PirateToolkit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

constexpr int canvasWidth = 256;
constexpr int canvasHeight = 224;

// A painter with the separate fill colour, stroke colour and line width of the drawing
// model the emblems are written for. Pens start with flat caps and mitre joins (limit 10),
// not QPen's square caps and bevel joins.
class Brush {
  public:
    explicit Brush(QPainter& painter) : m_painter(painter) {}

    QColor fill;
    QColor stroke;
    double width = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;

    void fillPath(const QPainterPath& path) { m_painter.fillPath(path, fill); }
    void strokePath(const QPainterPath& path) {
        QPen pen(stroke, width, Qt::SolidLine, cap, join);
        pen.setMiterLimit(10);
        m_painter.strokePath(path, pen);
    }
    void fillEllipse(const QRectF& rect) { fillPath(ellipse(rect)); }
    void strokeEllipse(const QRectF& rect) { strokePath(ellipse(rect)); }
    void fillRect(const QRectF& rect) { m_painter.fillRect(rect, fill); }
    void strokeRect(const QRectF& rect) {
        QPainterPath path;
        path.addRect(rect);
        strokePath(path);
    }
    void strokeLine(QPointF from, QPointF to) { strokeLines({from, to}); }
    // Does nothing at all for no points; otherwise takes the colour and width and strokes
    // one open path through them.
    void strokeLines(const QList<QPointF>& points, std::optional<double> lineWidth = {},
                     std::optional<QColor> colour = {}) {
        if (points.isEmpty())
            return;
        if (colour)
            stroke = *colour;
        if (lineWidth)
            width = *lineWidth;
        QPainterPath path;
        path.moveTo(points.first());
        for (qsizetype i = 1; i < points.size(); ++i)
            path.lineTo(points[i]);
        strokePath(path);
    }

  private:
    static QPainterPath ellipse(const QRectF& rect) {
        QPainterPath path;
        path.addEllipse(rect);
        return path;
    }

    QPainter& m_painter;
};

QColor hex(const char* text, double alpha = 1) {
    QColor c = color(QString::fromLatin1(text));
    c.setAlphaF(float(alpha));
    return c;
}

const QColor& ink() {
    static const QColor c = hex("#25262d");
    return c;
}
const QColor& bone() {
    static const QColor c = hex("#fff4d8");
    return c;
}

void boneSkin(Brush& b) {
    b.fill = bone();
    b.stroke = ink();
    b.width = 4;
}

void skull(Brush& b, double cx, double cy, double s) {
    const QRectF head(cx - s, cy - s, 2 * s, 1.8 * s);
    b.fillEllipse(head);
    b.strokeEllipse(head);
    const QRectF jaw(cx - 0.56 * s, cy + 0.46 * s, 1.12 * s, 0.67 * s);
    b.fillRect(jaw);
    b.strokeRect(jaw);
    b.fill = ink();
    b.fillEllipse(QRectF(cx - 0.65 * s, cy - 0.2 * s, 0.44 * s, 0.48 * s));
    b.fillEllipse(QRectF(cx + 0.21 * s, cy - 0.2 * s, 0.44 * s, 0.48 * s));
    for (const double t : {-0.28, 0.0, 0.28}) {
        b.stroke = ink();
        b.width = 2;
        b.strokeLine({cx + t * s, cy + 0.54 * s}, {cx + t * s, cy + 1.06 * s});
    }
}

void crossbones(Brush& b) {
    for (const double d : {-1.0, 1.0}) {
        const QPointF from(-66, 43 * d), to(66, -43 * d);
        b.stroke = ink();
        b.width = 17;
        b.strokeLine(from, to);
        b.stroke = bone();
        b.width = 9;
        b.strokeLine(from, to);
    }
}

void crescent(Brush& b, const QColor& colour, double width) {
    QPainterPath curve;
    curve.moveTo(-54, 8);
    curve.cubicTo(-28, 66, 28, 66, 54, 8);
    b.stroke = colour;
    b.width = width;
    b.strokePath(curve);
}

void skullMarks(Brush& b, PirateEmblem emblem) {
    using E = PirateEmblem;
    switch (emblem) {
    case E::strawHatSkull:
        b.fill = hex("#deb650");
        b.fillRect(QRectF(-39, -57, 78, 29));
        b.fill = hex("#c4443d");
        b.fillRect(QRectF(-39, -39, 78, 10));
        b.fill = hex("#deb650");
        b.fillRect(QRectF(-58, -29, 116, 10));
        break;
    case E::inkCrescentSkull:
        crescent(b, ink(), 8);
        break;
    case E::boneCrescentSkull:
        crescent(b, bone(), 12);
        break;
    case E::clawMarkSkull:
        for (const double x : {-9.0, 2.0, 13.0}) {
            b.stroke = hex("#ad323e");
            b.width = 5;
            b.strokeLine({x - 16, -43}, {x + 11, 30});
        }
        break;
    case E::clownSkull:
        b.fill = hex("#d93b4d");
        b.fillEllipse(QRectF(-12, -2, 24, 24));
        b.fill = hex("#5b99bc");
        b.fillEllipse(QRectF(-49, -30, 28, 42));
        b.fillEllipse(QRectF(21, -30, 28, 42));
        break;
    case E::bandanaSkull:
        b.strokeLines({{-39, -34}, {39, -34}}, 13, hex("#a64239"));
        b.stroke = ink();
        b.width = 6;
        b.strokeEllipse(QRectF(-37, -19, 28, 25));
        b.strokeEllipse(QRectF(9, -19, 28, 25));
        break;
    case E::stripedSkull:
        for (const double y : {-18.0, 0.0, 18.0}) {
            b.stroke = ink();
            b.width = 3;
            b.strokeLine({-46, y}, {46, y});
        }
        break;
    case E::hookedSkull:
        for (const double k : {-1.0, 1.0}) {
            b.stroke = ink();
            b.width = 7;
            b.strokeLines({{52 * k, -24}, {52 * k, 43}, {68 * k, 39}});
        }
        break;
    case E::hornedSkull:
        for (const double k : {-1.0, 1.0}) {
            b.stroke = bone();
            b.width = 11;
            b.strokeLines({{29 * k, -32}, {57 * k, -55}, {52 * k, -75}});
        }
        break;
    default:
        break;
    }
}

void crossedBonesAlone(Brush& b) {
    for (const double k : {-1.0, 1.0}) {
        b.stroke = ink();
        b.width = 17;
        b.strokeLine({-56, 56 * k}, {56, -56 * k});
        b.stroke = bone();
        b.width = 8;
        b.strokeLine({-55, 55 * k}, {55, -55 * k});
    }
}

void slashedSmiley(Brush& b) {
    const QRectF face(-57, -57, 114, 114);
    b.fill = hex("#e5bd4e");
    b.fillEllipse(face);
    b.stroke = ink();
    b.width = 7;
    b.strokeEllipse(face);
    b.fill = ink();
    b.fillEllipse(QRectF(-24, -19, 11, 16));
    b.fillEllipse(QRectF(17, -19, 11, 16));
    // The points (37 cos a, 37 sin a) for a from 0.2 to π − 0.2: with y growing downwards
    // the arc runs below the centre. Qt counts its angles the other way round.
    constexpr double degrees = 180 / std::numbers::pi;
    const QRectF circle(-37, -37, 74, 74);
    QPainterPath smile;
    smile.arcMoveTo(circle, -0.2 * degrees);
    smile.arcTo(circle, -0.2 * degrees, -(std::numbers::pi - 0.4) * degrees);
    b.stroke = ink();
    b.width = 7;
    b.strokePath(smile);
    b.strokeLines({{-61, -64}, {61, 64}}, 12, hex("#a82e37"));
}

void spade(Brush& b) {
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    shape.moveTo(0, -64);
    shape.cubicTo(-18, -38, -59, -17, -55, 8);
    shape.cubicTo(-55, 44, -15, 46, 0, 37);
    shape.cubicTo(15, 46, 55, 44, 55, 8);
    shape.cubicTo(59, -17, 18, -38, 0, -64);
    shape.closeSubpath();
    b.fill = ink();
    b.fillPath(shape);
    b.fillRect(QRectF(-9, 18, 18, 46));
}

void paintEmblem(Brush& b, PirateEmblem emblem) {
    using E = PirateEmblem;
    switch (emblem) {
    case E::crossedBones:
        crossedBonesAlone(b);
        return;
    case E::slashedSmiley:
        slashedSmiley(b);
        return;
    case E::spade:
        spade(b);
        return;
    case E::threeSkulls:
        crossbones(b);
        boneSkin(b);
        skull(b, -43, -8, 24);
        boneSkin(b);
        skull(b, 43, -8, 24);
        boneSkin(b);
        skull(b, 0, 0, 30);
        return;
    default:
        crossbones(b);
        boneSkin(b);
        skull(b, 0, 0, 39);
        skullMarks(b, emblem);
        return;
    }
}

} // namespace

QImage pirateCanvas(const QString& cloth, const std::optional<QString>& stripe,
                    std::optional<PirateEmblem> emblem) {
    QImage image(canvasWidth, canvasHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    Brush b(painter);
    const double width = canvasWidth, height = canvasHeight;
    b.fill = color(cloth);
    b.fillRect(QRectF(0, 0, width, height));
    if (stripe) {
        b.fill = color(*stripe);
        for (const double x : {0, 64, 128, 192})
            b.fillRect(QRectF(x, 0, 32, 224));
    }
    QPainterPath seams;
    for (int x = 0; x <= 256; x += 32) {
        seams.moveTo(x, 0);
        seams.lineTo(x, 224);
    }
    b.stroke = hex("#776a55", 0.19);
    b.width = 1.4;
    b.strokePath(seams);
    b.stroke = hex("#776a55", 0.45);
    b.width = 4;
    b.strokeRect(QRectF(4, 4, width - 8, height - 8));
    if (!emblem)
        return image;
    painter.save();
    painter.translate(128, 112);
    b.cap = Qt::RoundCap;
    b.join = Qt::RoundJoin;
    paintEmblem(b, *emblem);
    painter.restore();
    return image;
}

} // namespace tallix::PaperweightShipFactory
