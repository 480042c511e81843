// The Marine emblem and the raft's skull sail.
#include "ships/special/SpecialPictures.h"
#include "ships/toolkit/ShipToolkit.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace tallix::PaperweightShipFactory {

namespace {

// Flat caps and mitre joins (limit 10) unless a drawing asks otherwise, not QPen's square
// caps and bevel joins.
QPen strokePen(const QString& hex, double width, Qt::PenCapStyle cap = Qt::FlatCap) {
    QPen pen(color(hex), width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

QImage blankPicture(int width, int height, const QString& field) {
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    if (!picture.isNull())
        picture.fill(color(field));
    return picture;
}

} // namespace

QImage marineEmblemPicture() {
    QImage picture = blankPicture(192, 160, QStringLiteral("#EFEADB"));
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen = strokePen(QStringLiteral("#3C6A8E"), 8, Qt::RoundCap);
    QPainterPath gull;
    gull.moveTo(34, 72);
    gull.cubicTo(61, 49, 84, 56, 96, 87);
    gull.cubicTo(108, 56, 131, 49, 158, 72);
    painter.strokePath(gull, pen);
    QPainterPath anchor;
    anchor.moveTo(96, 86);
    anchor.lineTo(96, 115);
    anchor.moveTo(78, 108);
    anchor.quadTo(96, 132, 114, 108);
    painter.strokePath(anchor, pen);
    return picture;
}

QImage raftSkullPicture() {
    const QString canvas = QStringLiteral("#EEE3C8");
    QImage picture = blankPicture(192, 140, canvas);
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color(u"#292929");
    QPainterPath bones;
    bones.moveTo(49, 102);
    bones.lineTo(143, 118);
    bones.moveTo(49, 118);
    bones.lineTo(143, 102);
    painter.strokePath(bones, strokePen(QStringLiteral("#292929"), 7));
    for (const double c : {51.0, 83.0, 115.0}) {
        painter.fillRect(QRectF(c + 6, 78, 20, 16), ink);
        QPainterPath head;
        head.addEllipse(QRectF(c, 45, 33, 38));
        painter.fillPath(head, ink);
        QPainterPath eyes;
        eyes.addEllipse(QRectF(c + 6, 58, 8, 10));
        eyes.addEllipse(QRectF(c + 20, 58, 8, 10));
        painter.fillPath(eyes, color(canvas));
    }
    return picture;
}

std::shared_ptr<Material> pictureCloth(const QImage& picture, double roughness, const QString& field) {
    auto cloth = textured(picture, roughness);
    if (picture.isNull())
        cloth->diffuseColor = color(field);
    return cloth;
}

} // namespace tallix::PaperweightShipFactory
