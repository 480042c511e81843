// The aircraft carrier with its painted flight deck, island, turning radar and parked jets.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <QPainter>
#include <QPen>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

// Painted anew for every model; the carrier is built rarely and the picture is small.
QImage carrierDeckTexture() {
    constexpr int w = 512;
    constexpr int h = 256;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(color(u"#465461"));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgbF(0.9f, 0.9f, 0.9f, 0.82f), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    QPainterPath edges;
    edges.moveTo(12, 0.25 * h);
    edges.lineTo(w - 12, 0.25 * h);
    edges.moveTo(12, 0.7 * h);
    edges.lineTo(w - 12, 0.7 * h);
    painter.drawPath(edges);
    pen.setColor(QColor::fromRgbF(0.9f, 0.72f, 0.3f));
    painter.setPen(pen);
    painter.drawLine(QPointF(15, 0.14 * h), QPointF(0.72 * w, 0.68 * h));
    painter.setPen(Qt::NoPen);
    for (int x = 20; x <= 450; x += 35)
        painter.fillRect(QRectF(x, 0.45 * h, 18, 3), color(u"#E7E9DE"));
    for (int k = 0; k < 5; ++k)
        painter.fillRect(QRectF(w - 74 + 10 * k, 0.3 * h, 4, 0.3 * h), color(u"#DADFD9"));
    return image;
}

void modernJet(SceneNode& parent, double x, double y, double z, double yaw) {
    SceneNode& jet = *parent.addChild(std::make_unique<SceneNode>());
    jet.setPosition(QVector3D(float(x), float(y), float(z)));
    jet.setEulerAngles({0, float(yaw), 0});
    const auto airframe = modernPaint(QStringLiteral("#ADBCC3"), 0.55, 0.18);
    const auto canopy = modernPaint(QStringLiteral("#3F667A"), 0.16, 0.22);
    modernPiece(jet, GeometryBuilders::sphere(1, 20), airframe, {0, 0.4f, 0})->setScale({1.9f, 0.3f, 0.35f});
    modernPiece(jet, GeometryBuilders::sphere(0.6, 16), canopy, {0.5f, 0.64f, 0})
        ->setScale({0.85f, 0.36f, 0.44f});
    modernFin(
        jet,
        {{0.7, -0.25}, {-0.9, -1.75}, {-1.3, -1.75}, {-0.65, 0.0}, {-1.3, 1.75}, {-0.9, 1.75}, {0.7, 0.25}},
        0.43, 0.1, airframe, 0);
    modernFin(jet,
              {{-0.9, -0.12},
               {-1.65, -0.85},
               {-1.9, -0.85},
               {-1.65, 0.0},
               {-1.9, 0.85},
               {-1.65, 0.85},
               {-0.9, 0.12}},
              0.45, 0.09, airframe, 0);
    modernProfile(jet, path({{-1.65, 0.45}, {-1.9, 1.3}, {-1.45, 1.25}, {-1.0, 0.45}}), 0.1, 0.02, airframe);
    for (const float gz : {-0.35f, 0.35f}) {
        const auto gear = modernPaint(QStringLiteral("#263944"), 0.55, 0);
        modernPiece(jet, modernCone(0.09, 0.09, 0.22), gear, {-0.6f, 0.18f, gz});
    }
}

} // namespace

std::unique_ptr<SceneNode> detailedCarrier() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto hull = metalHullMaterial(QStringLiteral("#657A89"));
    const auto deckGrey = modernPaint(QStringLiteral("#465461"), 0.9, 0);
    const auto lightGrey = modernPaint(QStringLiteral("#BBC7CD"), 0.6, 0);
    const auto dark = modernPaint(QStringLiteral("#283D4C"), 0.28, 0);

    modernHull(r,
               {{-17.0, 1.5, 3.2, -0.8},
                {-15.4, 4.8, 3.2, -2.7},
                {-11.0, 5.1, 3.2, -3.1},
                {10.0, 5.1, 3.25, -3.1},
                {15.4, 2.8, 3.5, -1.8},
                {18.6, 0.15, 3.9, 0.6}},
               hull);
    SceneNode* flightDeck = modernFin(r, modernDeckOutline(18.5, 7.15, 0.74), 3.8, 0.65, deckGrey, 0.4);
    // Without a picture the whole deck stays plain deck grey.
    if (const QImage image = carrierDeckTexture(); flightDeck && flightDeck->geometry && !image.isNull())
        flightDeck->geometry->setMaterials({deckGrey, textured(image, 0.95), deckGrey});
    modernFin(r, modernDeckOutline(18.25, 7.4, 0.74), 3.36, 0.22, lightGrey, 0.4);

    modernPiece(r, modernBox(5.4, 4.2, 2.8), hull, {4.5f, 6.25f, -4.7f});
    modernPiece(r, modernBox(4.4, 1.65, 3.0), lightGrey, {4.4f, 9.15f, -4.7f});
    modernPiece(r, modernBox(4.0, 0.68, 0.09), dark, {4.4f, 9.34f, -3.14f});
    modernPiece(r, modernBox(3.3, 1.1, 2.4), hull, {5.0f, 10.51f, -4.7f});
    for (const float z : {-5.7f, -4.6f, -3.5f})
        modernPiece(r, modernBox(0.08, 0.62, 0.65), dark, {6.67f, 9.34f, z});
    modernPiece(r, modernCone(0.13, 0.2, 5.2), lightGrey, {4.7f, 13.5f, -4.7f});

    SceneNode* radar = r.addChild(std::make_unique<SceneNode>());
    radar->setPosition({4.7f, 14.7f, -4.7f});
    rod(*radar, {-1.7f, -0.2f, 0}, {1.7f, -0.2f, 0}, 0.09, lightGrey);
    modernPiece(*radar, modernBox(2.9, 0.9, 0.13), dark, {});
    PaperweightShipAnimation::tag(radar, PaperweightShipAnimation::Part::radar);

    railing(r, 2.2, 6.7, 11.25, -3.25, 1.1, lightGrey);
    railing(r, -16.7, 16.9, 4.13, 7.15, 3.3, lightGrey);
    for (const float x : {-12.2f, -8.0f, -3.8f, 9.0f, 13.1f})
        modernPiece(r, modernBox(2.0, 0.55, 0.14), dark, {x, 2.3f, 5.19f});

    struct Parked {
        double x, z, yaw;
    };
    for (const Parked jet : {Parked{-11.8, -3.8, 0.08}, Parked{-6.7, -3.8, 0.08}, Parked{9.7, 3.4, -0.35},
                             Parked{14.3, 3.6, -0.35}})
        modernJet(r, jet.x, 4.5, jet.z, jet.yaw);

    modernPiece(r, modernBox(4.8, 0.25, 2.1), deckGrey, {-8.8f, 3.55f, 6.4f});
    for (const float x : {-10.6f, -6.9f, 2.8f, 10.3f})
        rod(r, {x, 0.8f, 5.0f}, {x, 3.36f, 6.65f}, 0.18, hull);

    const auto orange = modernPaint(QStringLiteral("#DB8E38"), 0.55, 0);
    modernPiece(r, GeometryBuilders::sphere(1, 20), orange, {-1.7f, 1.7f, 5.7f})
        ->setScale({1.45f, 0.38f, 0.48f});
    const auto canvas = modernPaint(QStringLiteral("#7F6848"), 0.8, 0);
    modernPiece(r, modernBox(2.2, 0.11, 0.75), canvas, {-1.7f, 2.02f, 5.7f});

    for (const float x : {-10.5f, -5.8f, 8.0f}) {
        modernPiece(r, modernBox(2.7, 1.0, 0.15), dark, {x, 1.95f, 5.18f});
        modernPiece(r, modernBox(0.15, 1.3, 0.3), lightGrey, {x - 1.45f, 2.0f, 5.25f});
        modernPiece(r, modernBox(0.15, 1.3, 0.3), lightGrey, {x + 1.45f, 2.0f, 5.25f});
    }

    // The tripod mast and the crane stand in the island's plane.
    const auto at = [](float x, float y) { return QVector3D(x, y, -4.7f); };
    struct Strut {
        QVector3D from, to;
        double radius;
    };
    for (const Strut& strut :
         {Strut{at(3.7f, 11.0f), at(4.7f, 15.6f), 0.08}, Strut{at(5.7f, 11.0f), at(4.7f, 15.6f), 0.08},
          Strut{at(3.7f, 12.5f), at(5.7f, 14.1f), 0.05}, Strut{at(5.7f, 12.5f), at(3.7f, 14.1f), 0.05}})
        rod(r, strut.from, strut.to, strut.radius, lightGrey);
    modernPiece(r, modernBox(2.3, 0.17, 1.15), lightGrey, at(7.6f, 10.2f));
    for (const Strut& strut :
         {Strut{at(6.2f, 8.7f), at(8.6f, 10.15f), 0.09}, Strut{at(7.7f, 10.2f), at(8.2f, 13.0f), 0.055},
          Strut{at(8.5f, 10.2f), at(9.0f, 13.0f), 0.055}})
        rod(r, strut.from, strut.to, strut.radius, lightGrey);
    modernPiece(r, modernCone(0.22, 0.22, 0.24), lightGrey, at(4.7f, 15.9f));
    modernPiece(r, GeometryBuilders::sphere(0.38, 14), lightGrey, at(4.7f, 16.0f))
        ->setScale({1.3f, 0.75f, 0.65f});
    return root;
}

} // namespace tallix::PaperweightShipBuilders
