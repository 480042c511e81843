// Sail cloth of the historic ships (square, triangular and fan) and their ratlines.
#include "ships/historic/HistoricShipToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

HistoricPoint operator-(const HistoricPoint& a, const HistoricPoint& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

SceneNode* addCloth(SceneNode& parent, std::shared_ptr<Geometry> geometry,
                    std::shared_ptr<Material> material) {
    geometry->setMaterial(std::move(material));
    SceneNode* node = parent.addChild(std::move(geometry));
    node->castsShadow = true;
    return node;
}

SceneNode* addPivot(SceneNode& parent, const QVector3D& position) {
    auto pivot = std::make_unique<SceneNode>();
    pivot->setPosition(position);
    return parent.addChild(std::move(pivot));
}

void ropeAlong(SceneNode& parent, const HistoricClothShape& point, double fromS, double fromT, double toS,
               double toT, double radius, const std::shared_ptr<Material>& material) {
    rod(parent, point(fromS, fromT).toVector(), point(toS, toT).toVector(), radius, material);
}

} // namespace

std::shared_ptr<Geometry> clothSurface(int rows, int columns, const HistoricClothShape& point) {
    auto geometry = std::make_shared<Geometry>();
    constexpr double step = 0.002;
    for (int i = 0; i <= rows; ++i) {
        const double t = double(i) / rows;
        for (int j = 0; j <= columns; ++j) {
            const double s = double(j) / columns;
            const HistoricPoint a = point(std::min(s + step, 1.0), t) - point(std::max(s - step, 0.0), t);
            const HistoricPoint b = point(s, std::min(t + step, 1.0)) - point(s, std::max(t - step, 0.0));
            const HistoricPoint n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
            const double length = std::max(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 0.0001);
            geometry->positions.append(point(s, t).toVector());
            geometry->normals.append(
                QVector3D(float(n.x / length), float(n.y / length), float(n.z / length)));
            geometry->uvs.append(QVector2D(float(s), float(1 - t)));
        }
    }
    GeometryElement element;
    const auto c = quint32(columns + 1);
    for (quint32 i = 0; i < quint32(rows); ++i) {
        for (quint32 j = 0; j < quint32(columns); ++j) {
            const quint32 k = i * c + j;
            element.indices << k << k + 1 << k + c << k + 1 << k + c + 1 << k + c;
        }
    }
    geometry->elements.append(element);
    return geometry;
}

HistoricPoint squareClothPoint(double width, double height, bool tattered, double s, double t) {
    const double ragged = tattered ? 0.15 * height * std::pow(std::max(std::sin(7 * pi * s), 0.0), 5) : 0;
    const double across = std::sin(pi * s);
    return {width * (s - 0.5) * (0.92 + 0.08 * t - 0.075 * std::sin(pi * t)),
            height * (t - 0.5) + (1 - t) * (0.12 * height * across + ragged) - 0.022 * height * t * across,
            0.14 * width * across * std::sin((0.68 * t + 0.17) * pi)};
}

HistoricPoint triangularClothPoint(QPointF a, QPointF b, QPointF c, double z, double s, double t) {
    const double span = std::max({a.x(), b.x(), c.x()}) - std::min({a.x(), b.x(), c.x()});
    const QPointF foot = (1 - s) * a + s * b;
    const QPointF p = (1 - t) * foot + t * c;
    return {p.x(), p.y(), z + 0.1 * span * std::sin(pi * t) * std::sin(pi * s)};
}

HistoricPoint fanClothPoint(double width, double bottom, double top, double s, double t) {
    return {width * (s * (1 - 0.34 * t + 0.07 * std::sin(pi * t)) - 0.18 - 0.11 * t),
            bottom + (top - bottom) * t + (0.25 + 0.6 * t) * s + 0.16 * std::sin(pi * s),
            0.7 + width * std::sin(pi * s) * (0.13 + 0.025 * std::sin(pi * t))};
}

SceneNode* squareCourse(SceneNode& parent, double x, double y, double width, double height,
                        std::shared_ptr<Material> cloth, std::shared_ptr<Material> yard,
                        std::shared_ptr<Material> rope, double brace, bool tattered) {
    SceneNode* pivot = addPivot(parent, QVector3D(float(x), float(y), 0.4f));
    pivot->name = QStringLiteral("classic-square-rig");
    pivot->setEulerAngles(QVector3D(0, float(pi / 2 - brace), 0));
    PaperweightShipAnimation::tag(pivot, PaperweightShipAnimation::Part::sail);

    const HistoricClothShape point = [=](double s, double t) {
        return squareClothPoint(width, height, tattered, s, t);
    };
    addCloth(*pivot, clothSurface(10, 18, point), std::move(cloth));
    const auto yardY = float(height / 2 + 0.12);
    rod(*pivot, {float(-0.54 * width), yardY, 0}, {float(0.54 * width), yardY, 0}, 0.105, std::move(yard));
    for (const double s : {0.0, 1.0})
        for (int j = 0; j < 8; ++j)
            ropeAlong(*pivot, point, s, j / 8.0, s, (j + 1) / 8.0, 0.03, rope);
    for (int i = 0; i < 12; ++i)
        ropeAlong(*pivot, point, i / 12.0, 0, (i + 1) / 12.0, 0, 0.032, rope);
    for (int j = 1; j <= 6; ++j) {
        const HistoricPoint q = point(j / 7.0, 0.47);
        rod(*pivot, HistoricPoint{q.x, q.y, q.z + 0.045}.toVector(),
            HistoricPoint{q.x + 0.035, q.y - 0.065 * height, q.z + 0.06}.toVector(), 0.025, rope);
    }
    return pivot;
}

SceneNode* triangularCloth(SceneNode& parent, QPointF a, QPointF b, QPointF c,
                           std::shared_ptr<Material> material, double z) {
    SceneNode* node = addCloth(
        parent,
        clothSurface(10, 12, [=](double s, double t) { return triangularClothPoint(a, b, c, z, s, t); }),
        std::move(material));
    return PaperweightShipAnimation::tag(node, PaperweightShipAnimation::Part::sail);
}

SceneNode* fanCourse(SceneNode& parent, double x, double bottom, double top, double width,
                     std::shared_ptr<Material> cloth, std::shared_ptr<Material> batten,
                     std::shared_ptr<Material> rope) {
    SceneNode* pivot = addPivot(parent, QVector3D(float(x), 0, 0));
    PaperweightShipAnimation::tag(pivot, PaperweightShipAnimation::Part::sail);
    const HistoricClothShape point = [=](double s, double t) {
        return fanClothPoint(width, bottom, top, s, t);
    };
    addCloth(*pivot, clothSurface(12, 16, point), std::move(cloth));
    const HistoricPoint sheetEnd{0.18 * width, bottom - 0.7, 0.7};
    for (int i = 0; i <= 7; ++i) {
        const double t = i / 7.0;
        for (int j = 0; j < 8; ++j) {
            HistoricPoint from = point(j / 8.0, t);
            HistoricPoint to = point((j + 1) / 8.0, t);
            from.z += 0.035;
            to.z += 0.035;
            rod(*pivot, from.toVector(), to.toVector(), 0.065, batten);
        }
        rod(*pivot, point(1, t).toVector(), sheetEnd.toVector(), 0.024, rope);
    }
    for (const double s : {0.0, 1.0})
        for (int j = 0; j < 12; ++j)
            ropeAlong(*pivot, point, s, j / 12.0, s, (j + 1) / 12.0, 0.04, rope);
    return pivot;
}

QImage ratlineTexture(const QString& hex) {
    QImage image(128, 256, QImage::Format_ARGB32_Premultiplied);
    // Without a picture the ratlines are left out rather than shown as a solid sheet.
    if (image.isNull()) {
        QImage clear(1, 1, QImage::Format_ARGB32_Premultiplied);
        clear.fill(Qt::transparent);
        return clear;
    }
    image.fill(Qt::transparent);
    QPainterPath lines;
    for (const double foot : {8.0, 35.0, 64.0, 93.0, 120.0}) {
        lines.moveTo(64, 0);
        lines.lineTo(foot, 256);
    }
    for (int k = 1; k <= 10; ++k) {
        const double y = 256.0 * k / 11;
        lines.moveTo(64 - 56.0 * k / 11, y);
        lines.lineTo(64 + 56.0 * k / 11, y);
    }
    lines.moveTo(8, 256);
    lines.lineTo(120, 256);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color(hex), 2.1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(lines, pen);
    return image;
}

const QImage& timberRatlines() {
    static const QImage image = ratlineTexture(QStringLiteral("#9F9277"));
    return image;
}

const QImage& ghostRatlines() {
    static const QImage image = ratlineTexture(QStringLiteral("#96C7AD"));
    return image;
}

std::shared_ptr<Material> ratlineMaterial(bool ghost) {
    const QImage& image = ghost ? ghostRatlines() : timberRatlines();
    auto material = textured(image, 1);
    material->lightingModel = Material::LightingModel::constant;
    material->writesToDepthBuffer = false;
    material->transparentImage = image;
    material->transparency = 1;
    return material;
}

} // namespace tallix::PaperweightShipFactory
