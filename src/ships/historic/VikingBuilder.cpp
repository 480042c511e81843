// The Viking longship: dragon posts, a striped sail, shields and twelve oars.
#include "ships/historic/VikingBuilder.h"

#include "scene/GeometryBuilders.h"
#include "ships/historic/HistoricShipToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

QPen flatPen(const QColor& colour, double width) {
    QPen pen(colour, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

// A picture that cannot be allocated becomes one pixel of its main colour.
QImage blank(int width, int height, const QColor& fallback) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(fallback);
        return pixel;
    }
    image.fill(Qt::transparent);
    return image;
}

QImage paintCanvas() {
    constexpr int w = 256, h = 192;
    QImage image = blank(w, h, color(u"#AC4439"));
    if (image.width() != w)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 8; ++i)
        p.fillRect(QRectF(w * i / 8.0, 0, w / 8.0 + 1, h), color(i % 2 == 0 ? u"#AC4439" : u"#E9DDBF"));
    QColor seam = color(u"#8A6B4D");
    seam.setAlphaF(0.55f);
    QPainterPath seams;
    for (int c = 8; c <= w; c += 16) {
        seams.moveTo(c, 0);
        seams.lineTo(c, h);
    }
    p.strokePath(seams, flatPen(seam, 1.2));
    QPainterPath border;
    border.addRect(QRectF(2, 2, w - 4, h - 4));
    p.strokePath(border, flatPen(seam, 3));
    return image;
}

QImage paintShield(int index) {
    static const char16_t* const colours[] = {u"#AD4438", u"#D4B260", u"#4E7B8D", u"#637F57"};
    const QColor face = color(colours[index % 4]);
    QImage image = blank(64, 64, face);
    if (image.width() != 64)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath disc;
    disc.addEllipse(QRectF(0, 0, 64, 64));
    p.fillPath(disc, face);
    p.save();
    p.setClipPath(disc);
    p.fillRect(QRectF(31, 0, 2.5, 64), color(u"#E6D8AF"));
    p.fillRect(QRectF(0, 31, 64, 2.5), color(u"#E6D8AF"));
    p.restore();
    QPainterPath rim;
    rim.addEllipse(QRectF(2, 2, 60, 60));
    p.strokePath(rim, flatPen(color(u"#514333"), 4));
    return image;
}

} // namespace

const QImage& vikingCanvas() {
    static const QImage image = paintCanvas();
    return image;
}

QImage vikingShield(int index) {
    // Four pictures in all, painted once each: the renderer keeps a texture per picture.
    static QImage painted[4];
    QImage& picture = painted[index % 4];
    if (picture.isNull())
        picture = paintShield(index % 4);
    return picture;
}

void dragonStem(SceneNode& parent, bool bow, std::shared_ptr<Material> material,
                std::shared_ptr<Material> trim) {
    const double s = bow ? 1 : -1;
    QPainterPath post;
    post.moveTo(12.2 * s, 2.5);
    post.cubicTo(14.8 * s, 3.4, 13.6 * s, 9.0, 16.2 * s, 10.2);
    post.cubicTo(17.2 * s, 10.2, 16 * s, 9.1, 15 * s, 7.2);
    post.cubicTo(14.6 * s, 5.2, 14.2 * s, 2.7, 13 * s, 2.1);
    post.closeSubpath();
    modernProfile(parent, post, 1.3, 0.16, material);
    if (!bow) {
        modernPiece(parent, modernTorus(0.68, 0.18, 20, 6), material, {-16.1f, 10, 0});
        return;
    }
    modernPiece(parent, GeometryBuilders::sphere(0.68, 20), material, {16.25f, 10.1f, 0})
        ->setScale({1.65f, 0.65f, 0.7f});
    for (const float z : {-0.46f, 0.46f})
        modernPiece(parent, GeometryBuilders::sphere(0.14, 12), trim, {16.5f, 10.2f, z});
    modernProfile(parent, path({{16.25, 9.8}, {17.6, 9.7}, {17.1, 9.3}, {16.0, 9.35}}), 0.42, 0.09, material);
    rod(parent, {16.65f, 9.45f, 0}, {17.7f, 9.2f, 0}, 0.065, trim);
    for (const double x0 : {15.25, 15.65, 16.05})
        modernProfile(parent, path({{x0, 10.35}, {x0 + 0.12, 11.0}, {x0 + 0.4, 10.4}}), 0.18, 0.025, trim);
}

} // namespace tallix::PaperweightShipFactory

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> detailedViking() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto hull = woodMaterial(QStringLiteral("#8B5938"));
    const auto dark = woodMaterial(QStringLiteral("#533A29"));
    const auto light = woodMaterial(QStringLiteral("#B58B57"));
    const auto bronze = modernPaint(QStringLiteral("#B4965B"), 0.55, 0.35);
    const auto rope = modernPaint(QStringLiteral("#A08D6A"), 1.0, 0);

    shapedTimberHull(r,
                     {{-14.1, 4.0, 2.3, 0.18},
                      {-11.5, 3.65, -0.5, 2.1},
                      {-7.0, 3.3, -2.6, 3.4},
                      {0.0, 3.1, -3.0, 3.65},
                      {7.0, 3.3, -2.6, 3.4},
                      {11.5, 3.65, -0.5, 2.1},
                      {14.1, 4.0, 2.3, 0.18}},
                     hull);
    QPainterPath plan;
    plan.moveTo(-13.5, -2.07);
    plan.cubicTo(-6.5, -4.278, 7.5, -4.071, 13.5, 0);
    plan.cubicTo(7.5, 4.071, -6.5, 4.278, -13.5, 2.07);
    plan.closeSubpath();
    SceneNode* deck = modernProfile(r, plan, 0.28, 0.04, light);
    const QVector3D euler = deck->eulerAngles();
    deck->setEulerAngles({float(pi / 2), euler.y(), euler.z()});
    deck->setPosition({deck->position().x(), 3.59f, 0});

    const QList<double> shieldXs{-9.4, -6.7, -4.0, -1.3, 1.4, 4.1, 6.8, 9.5};
    for (const float S : {-1.0f, 1.0f}) {
        for (const float q : {0.4f, 1.8f, 3.35f}) {
            const QVector3D wale[] = {{-13.1f, q + 1, 1.05f * S}, {-10.1f, q + 0.1f, 2.77f * S},
                                      {-5, q - 0.1f, 3.55f * S},  {0, q - 0.15f, 3.72f * S},
                                      {5, q - 0.1f, 3.55f * S},   {10.1f, q + 0.1f, 2.77f * S},
                                      {13.1f, q + 1, 1.05f * S}};
            for (int i = 0; i < 6; ++i)
                rod(r, wale[i], wale[i + 1], q > 3 ? 0.13 : 0.065, dark);
        }
        for (int k = 0; k < 8; ++k) {
            const auto x = float(shieldXs[k]);
            const auto across = float(S * (3.85 - 0.065 * std::abs(shieldXs[k])));
            modernPiece(r, modernCone(1, 1, 0.16), dark, {x, 3.2f, across}, {float(pi / 2), 0, 0});
            modernPiece(r, modernDisc(1, 24), textured(vikingShield(k), 0.78), {x, 3.2f, across + 0.1f * S},
                        {0, S > 0 ? 0 : float(pi), 0});
            modernPiece(r, GeometryBuilders::sphere(0.26, 12), bronze, {x, 3.2f, across + 0.21f * S})
                ->setScale({1, 1, 0.55f});
        }
        for (const float x : {-9.0f, -5.3f, -1.6f, 2.1f, 5.8f, 9.5f}) {
            SceneNode* oar = r.addChild(std::make_unique<SceneNode>());
            oar->setPosition({x, 2.6f, 2.8f * S});
            rod(*oar, {}, {-1.3f, -2.5f, 3.4f * S}, 0.1, light);
            modernPiece(*oar, GeometryBuilders::box(0.52, 1.25, 0.18, 0.0216, 2), light,
                        {-1.5f, -2.85f, 3.75f * S}, {0, 0, -0.32f});
            PaperweightShipAnimation::tag(oar, PaperweightShipAnimation::Part::oar);
        }
    }
    for (const float x : {-8.1f, -4.8f, -1.5f, 1.8f, 5.1f, 8.4f})
        modernPiece(r, GeometryBuilders::box(0.65, 0.4, 6.6, 0.048, 2), dark, {x, 3.8f, 0});
    dragonStem(r, true, dark, bronze);
    dragonStem(r, false, dark, bronze);

    modernPiece(r, modernCone(0.2, 0.37, 17), dark, {0, 11.9f, 0});
    squareCourse(r, 0.1, 12, 13.1, 8.4, textured(vikingCanvas(), 0.9), dark, rope, 0, false);
    rod(r, {0, 20, 0}, {-12.5f, 3.7f, 0}, 0.06, rope);
    rod(r, {0, 20, 0}, {13.1f, 4.3f, 0}, 0.06, rope);
    rod(r, {0, 18.6f, 0}, {-2, 3.8f, 3}, 0.055, rope);
    rod(r, {0, 18.6f, 0}, {2, 3.8f, -3}, 0.055, rope);

    auto red = modernPaint(QStringLiteral("#B13F35"), 0.55, 0);
    red->doubleSided = true;
    SceneNode* vane = modernPiece(
        r, GeometryBuilders::extrusion(path({{0.1, 20.5}, {3.5, 20.1}, {2.1, 19.5}, {0.1, 19.7}}), 0), red,
        {0, 0, 0.1f});
    PaperweightShipAnimation::tag(vane, PaperweightShipAnimation::Part::sail);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
