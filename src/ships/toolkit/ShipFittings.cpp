// Portholes, railings, smoke, small-boat hulls and sails, and the flag and sail pictures.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipToolkit.h"

#include <QPainter>
#include <QPen>

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

SceneNode* addMeshNode(SceneNode& parent, std::shared_ptr<Geometry> geometry,
                       std::shared_ptr<Material> material) {
    geometry->setMaterial(std::move(material));
    SceneNode* node = parent.addChild(std::move(geometry));
    node->castsShadow = true;
    return node;
}

std::shared_ptr<Material> fittingPaint(const char* hex, double roughness, double metalness) {
    auto material = std::make_shared<Material>();
    material->lightingModel = Material::LightingModel::physicallyBased;
    material->diffuseColor = color(QString::fromLatin1(hex));
    material->roughness = roughness;
    material->metalness = metalness;
    material->doubleSided = false;
    return material;
}

std::shared_ptr<Geometry> disc(double radius) {
    auto geometry = std::make_shared<Geometry>();
    geometry->positions.append(QVector3D());
    geometry->normals.append(QVector3D(0, 0, 1));
    geometry->uvs.append(QVector2D(0.5f, 0.5f));
    for (int i = 0; i <= 16; ++i) {
        const double a = 2 * std::numbers::pi * i / 16;
        geometry->positions.append(QVector3D(float(radius * std::cos(a)), float(radius * std::sin(a)), 0));
        geometry->normals.append(QVector3D(0, 0, 1));
        geometry->uvs.append(QVector2D(float(0.5 + 0.5 * std::cos(a)), float(0.5 + 0.5 * std::sin(a))));
    }
    GeometryElement fan;
    for (quint32 i = 0; i < 16; ++i)
        fan.indices << 0 << i + 1 << i + 2;
    geometry->elements.append(fan);
    return geometry;
}

// Painted once; a picture that cannot be allocated becomes one pixel of its ground colour.
QImage paintOnce(int width, int height, const char* ground, void (*paint)(QPainter&)) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
        pixel.fill(color(QString::fromLatin1(ground)));
        return pixel;
    }
    image.fill(color(QString::fromLatin1(ground)));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    paint(painter);
    return image;
}

// The torn sail's fixed pseudo-random sequence.
class TornSailRandom {
  public:
    double next() {
        m_state = m_state * 6364136223846793005ULL + 1;
        return double(m_state >> 32) / 4294967295.0;
    }

  private:
    quint64 m_state = 853956;
};

} // namespace

void portholes(SceneNode& parent, const QList<double>& xs, double y, double z, double radius,
               std::shared_ptr<Material> material) {
    const auto brass = fittingPaint("#B9A06E", 0.38, 0.55);
    const auto glint = fittingPaint("#A2C2CB", 0.25, 0);
    const double s = z < 0 ? -1 : 1;
    const QVector3D turn(0, float(z < 0 ? std::numbers::pi : 0), 0);
    for (const double x : xs) {
        SceneNode* rim = addMeshNode(parent, disc(1.2 * radius), brass);
        rim->setPosition(QVector3D(float(x), float(y), float(z)));
        rim->setEulerAngles(turn);
        SceneNode* glass = addMeshNode(parent, disc(0.83 * radius), material);
        glass->setPosition(QVector3D(float(x), float(y), float(z + 0.025 * s)));
        glass->setEulerAngles(turn);
        rod(parent, QVector3D(float(x - 0.4 * radius), float(y + 0.4 * radius), float(z + 0.04 * s)),
            QVector3D(float(x + 0.25 * radius), float(y + 0.4 * radius), float(z + 0.04 * s)), 0.06 * radius,
            glint);
    }
}

void railing(SceneNode& parent, double fromX, double toX, double y, double z, double spacing,
             std::shared_ptr<Material> material) {
    if (!(fromX < toX))
        return;
    const int n = std::max(1, int(std::ceil((toX - fromX) / std::max(spacing, 1.0))));
    const auto at = [&](double x, double height) { return QVector3D(float(x), float(y + height), float(z)); };
    for (int i = 0; i <= n; ++i) {
        const double x = fromX + (toX - fromX) * i / n;
        rod(parent, at(x, 0), at(x, 0.8), 0.055, material);
    }
    rod(parent, at(fromX, 0.4), at(toX, 0.4), 0.055, material);
    rod(parent, at(fromX, 0.8), at(toX, 0.8), 0.055, material);
}

void classicSmoke(SceneNode& parent, double x, double y, double z) {
    SceneNode* puff =
        addMeshNode(parent, GeometryBuilders::sphere(1.15, 20), fittingPaint("#c9d1da", 0.55, 0));
    puff->setPosition(QVector3D(float(x), float(y), float(z)));
    puff->opacity = 0.35;
    PaperweightShipAnimation::tag(puff, PaperweightShipAnimation::Part::smoke);
}

QList<QVector3D> faceNormalSums(const QList<QVector3D>& vertices, const QList<quint32>& indices) {
    QList<QVector3D> normals(vertices.size());
    for (qsizetype i = 0; i + 2 < indices.size(); i += 3) {
        const QVector3D& a = vertices[indices[i]];
        const QVector3D face =
            QVector3D::crossProduct(vertices[indices[i + 1]] - a, vertices[indices[i + 2]] - a);
        for (qsizetype corner = 0; corner < 3; ++corner)
            normals[indices[i + corner]] += face;
    }
    return normals;
}

std::shared_ptr<Geometry> smoothMesh(const QList<QVector3D>& vertices, const QList<QVector2D>& uvs,
                                     const QList<quint32>& indices) {
    QList<QVector3D> normals = faceNormalSums(vertices, indices);
    for (QVector3D& normal : normals)
        normal = normal.lengthSquared() > 0.000001f ? normal.normalized() : QVector3D(0, 0, 1);
    auto geometry = std::make_shared<Geometry>();
    geometry->positions = vertices;
    geometry->normals = std::move(normals);
    geometry->uvs = uvs;
    geometry->elements.append(GeometryElement{indices, nullptr});
    return geometry;
}

void smallBoatHull(SceneNode& parent, const QList<SmallBoatStation>& stations, std::shared_ptr<Material> hull,
                   std::shared_ptr<Material> deck) {
    const qsizetype n = stations.size();
    if (n < 2)
        return;
    const auto ringPoint = [](const SmallBoatStation& s, int i) {
        const double phi = std::numbers::pi * i / 18;
        return QVector3D(float(s.x), float(s.top - (s.top - s.bottom) * std::sin(phi)),
                         float(s.halfBeam * std::cos(phi)));
    };
    const auto along = [&](qsizetype s) { return float(double(s) / double(n - 1)); };

    QList<QVector3D> vertices;
    QList<QVector2D> uvs;
    QList<quint32> indices;
    for (qsizetype s = 0; s < n; ++s) {
        for (int i = 0; i <= 18; ++i) {
            vertices.append(ringPoint(stations[s], i));
            uvs.append(QVector2D(along(s), float(i / 18.0)));
        }
    }
    for (quint32 s = 0; s + 1 < quint32(n); ++s) {
        for (quint32 i = 0; i < 18; ++i) {
            const quint32 a = 19 * s + i;
            indices << a << a + 1 << a + 19 << a + 1 << a + 20 << a + 19;
        }
    }
    addMeshNode(parent, smoothMesh(vertices, uvs, indices), hull);

    vertices.clear();
    uvs.clear();
    indices.clear();
    for (qsizetype s = 0; s < n; ++s) {
        const SmallBoatStation& station = stations[s];
        vertices << QVector3D(float(station.x), float(station.top + 0.04), float(-station.halfBeam))
                 << QVector3D(float(station.x), float(station.top + 0.04), float(station.halfBeam));
        uvs << QVector2D(along(s), 0) << QVector2D(along(s), 1);
    }
    for (quint32 s = 0; s + 1 < quint32(n); ++s) {
        const quint32 b = 2 * s;
        indices << b << b + 1 << b + 2 << b + 1 << b + 3 << b + 2;
    }
    addMeshNode(parent, smoothMesh(vertices, uvs, indices), deck);

    for (const bool last : {false, true}) {
        const SmallBoatStation& station = last ? stations.last() : stations.first();
        vertices = {QVector3D(float(station.x), float(station.top), 0)};
        for (int i = 0; i <= 18; ++i)
            vertices.append(ringPoint(station, i));
        uvs = QList<QVector2D>(vertices.size());
        indices.clear();
        for (quint32 m = 1; m <= 18; ++m) {
            if (last)
                indices << 0 << m << m + 1;
            else
                indices << 0 << m + 1 << m;
        }
        addMeshNode(parent, smoothMesh(vertices, uvs, indices), hull);
    }
}

void yachtSail(SceneNode& parent, double mastX, double top, double width, double height,
               std::shared_ptr<Material> cloth, double z) {
    const auto at = [&](double u, double v) {
        return QVector3D(float(mastX + width * (v + 0.065 * std::sin(v * std::numbers::pi)) * u),
                         float(top - height * v + 0.45 * std::pow(v, 8) * std::sin(u * std::numbers::pi)),
                         float(z +
                               1.3 * std::sin(0.87 * v * std::numbers::pi) * std::sin(u * std::numbers::pi) +
                               0.22 * u * v));
    };
    QList<QVector3D> vertices;
    QList<QVector2D> uvs;
    QList<quint32> indices;
    for (int i = 0; i <= 12; ++i) {
        for (int j = 0; j <= 12; ++j) {
            vertices.append(at(j / 12.0, i / 12.0));
            uvs.append(QVector2D(float(j / 12.0), float(i / 12.0)));
        }
    }
    for (quint32 i = 0; i < 12; ++i) {
        for (quint32 j = 0; j < 12; ++j) {
            const quint32 a = 13 * i + j;
            indices << a << a + 1 << a + 13 << a + 1 << a + 14 << a + 13;
        }
    }
    PaperweightShipAnimation::tag(addMeshNode(parent, smoothMesh(vertices, uvs, indices), std::move(cloth)),
                                  PaperweightShipAnimation::Part::sail);

    // Ropes stay on the parent so they hold still while the sail moves.
    const auto rope = fittingPaint("#C3BBA2", 0.95, 0);
    for (const double u : {0.0, 1.0}) {
        for (int k = 0; k < 12; ++k)
            rod(parent, at(u, k / 12.0), at(u, (k + 1) / 12.0), 0.035, rope);
    }
    for (const double v : {0.68, 0.82}) {
        for (const double u : {0.25, 0.5, 0.75}) {
            const QVector3D p = at(u, v);
            rod(parent, p + QVector3D(0, 0, 0.025f), p + QVector3D(0, -0.24f, 0.025f), 0.025, rope);
        }
    }
}

const QImage& pirateFlag() {
    static const QImage image = paintOnce(64, 40, "#111111", [](QPainter& p) {
        p.setBrush(color(u"#eeeeee"));
        p.drawEllipse(QRectF(24, 9, 16, 16));
        p.drawRect(QRectF(27, 22, 10, 6));
    });
    return image;
}

const QImage& skullSail() {
    static const QImage image = paintOnce(256, 200, "#f4ecd8", [](QPainter& p) {
        const QColor ink = color(u"#1a1a1a");
        QPen bones(ink, 16, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        bones.setMiterLimit(10);
        QPainterPath crossed;
        crossed.moveTo(70, 150);
        crossed.lineTo(186, 190);
        crossed.moveTo(186, 150);
        crossed.lineTo(70, 190);
        p.strokePath(crossed, bones);
        p.setBrush(ink);
        p.drawEllipse(QRectF(82, 44, 92, 92));
        p.drawRect(QRectF(102, 120, 52, 30));
        p.setBrush(color(u"#f4ecd8"));
        p.drawEllipse(QRectF(98, 76, 24, 24));
        p.drawEllipse(QRectF(134, 76, 24, 24));
        p.drawRect(QRectF(118, 128, 6, 14));
        p.drawRect(QRectF(132, 128, 6, 14));
    });
    return image;
}

const QImage& tornSail() {
    static const QImage image = paintOnce(128, 128, "#ffffff", [](QPainter& p) {
        // Whatever is filled from here on becomes fully transparent.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setBrush(Qt::black);
        TornSailRandom random;
        for (int hole = 0; hole < 14; ++hole) {
            const double r1 = random.next();
            const double r2 = random.next();
            const double r3 = random.next();
            const double f = 6 + 14 * r3;
            p.drawEllipse(QRectF(128 * r1 - f, 0.55 * 128 + 0.5 * 128 * r2 - f, 2 * f, 2 * f));
        }
        QPainterPath foot;
        foot.moveTo(0, 128);
        for (int x = 0; x <= 120; x += 12)
            foot.lineTo(x, 128 - 8 - 26 * random.next());
        foot.lineTo(128, 128);
        foot.closeSubpath();
        foot.setFillRule(Qt::WindingFill);
        p.drawPath(foot);
    });
    return image;
}

} // namespace tallix::PaperweightShipFactory
