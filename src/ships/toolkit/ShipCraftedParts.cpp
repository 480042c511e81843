// The carved hull, billowed sails, cables and rods.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipHullSurface.h"
#include "ships/toolkit/ShipToolkit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

// Positions are worked out in double and stored in float.
struct Vec {
    double x = 0, y = 0, z = 0;
    Vec operator-(const Vec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec operator+(const Vec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    QVector3D toFloat() const { return QVector3D(float(x), float(y), float(z)); }
};

Vec cross(const Vec& a, const Vec& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec normalised(const Vec& v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? Vec{v.x / length, v.y / length, v.z / length} : Vec{};
}

struct Mesh {
    QList<QVector3D> positions;
    QList<QVector3D> normals;
    QList<QVector2D> uvs;
    QList<quint32> indices;

    void add(const QVector3D& position, const QVector3D& normal, const QVector2D& uv) {
        positions.append(position);
        normals.append(normal);
        uvs.append(uv);
    }
    void triangle(quint32 a, quint32 b, quint32 c) { indices << a << b << c; }
};

// At the origin with no rotation, casting shadows, in one material.
SceneNode* addMesh(SceneNode& parent, Mesh mesh, std::shared_ptr<Material> material) {
    auto geometry = std::make_shared<Geometry>();
    geometry->positions = std::move(mesh.positions);
    geometry->normals = std::move(mesh.normals);
    geometry->uvs = std::move(mesh.uvs);
    geometry->elements.append(GeometryElement{std::move(mesh.indices), std::move(material)});
    SceneNode* node = parent.addChild(geometry);
    node->castsShadow = true;
    return node;
}

std::shared_ptr<Material> craftedPaint(const QString& hex, double roughness, bool doubleSided) {
    auto material = std::make_shared<Material>();
    material->lightingModel = Material::LightingModel::physicallyBased;
    material->diffuseColor = color(hex);
    material->roughness = roughness;
    material->metalness = 0;
    material->doubleSided = doubleSided;
    return material;
}

// The carved surface as one mesh: u = 0 is the +z deck edge, 0.5 the keel, 1 the −z deck edge.
Vec shellPoint(const HullSurface& hull, double t, double u) {
    const double phi = u * std::numbers::pi;
    const double d = hull.sheer(t);
    return {hull.x(t), d - std::pow(std::max(0.0, std::sin(phi)), 0.85) * (d - hull.keelLine(t)),
            hull.halfBeam(t) * std::cos(phi)};
}

Vec sailSurface(double w, double h, double b, double u, double v) {
    constexpr double pi = std::numbers::pi;
    return {w * (u - 0.5) * (0.84 + 0.16 * std::sqrt(std::max(0.0, std::sin(v * pi)))),
            h * (v - 0.5) + 0.065 * h * (1 - v) * std::sin(u * pi),
            b * std::sin((0.86 * v + 0.07) * pi) * std::sin(u * pi) +
                0.007 * w * std::sin(v * pi) * std::sin(10 * u * pi)};
}

} // namespace

void craftedHull(SceneNode& target, double length, double width, double deck, double keel, double stern,
                 const QString& color, const QString& trim, std::shared_ptr<Material> hullMaterial,
                 std::shared_ptr<Material> trimMaterial) {
    const HullSurface hull{length, width, deck, keel, stern};
    constexpr int stations = 29;
    constexpr int ringPoints = 19;
    const std::shared_ptr<Material> shellMaterial = hullMaterial ? hullMaterial : plankedWood(color);

    Mesh shell;
    for (int i = 0; i < stations; ++i) {
        const double t = i / 28.0;
        for (int j = 0; j < ringPoints; ++j) {
            const double u = j / 18.0;
            const Vec along =
                shellPoint(hull, std::min(t + 0.002, 1.0), u) - shellPoint(hull, std::max(t - 0.002, 0.0), u);
            const Vec around =
                shellPoint(hull, t, std::min(u + 0.002, 1.0)) - shellPoint(hull, t, std::max(u - 0.002, 0.0));
            shell.add(shellPoint(hull, t, u).toFloat(), normalised(cross(around, along)).toFloat(),
                      QVector2D(float(3 * t), float(1.5 * u)));
        }
    }
    for (quint32 i = 0; i < stations - 1; ++i) {
        for (quint32 j = 0; j < ringPoints - 1; ++j) {
            const quint32 a = 19 * i + j;
            shell.triangle(a, a + 1, a + 19);
            shell.triangle(a + 1, a + 20, a + 19);
        }
    }
    addMesh(target, std::move(shell), shellMaterial)->name = QStringLiteral("crafted-hull");

    Mesh deckMesh;
    for (int k = 0; k < stations; ++k) {
        const double t = k / 28.0;
        const float y = float(hull.sheer(t) + 0.04);
        deckMesh.add(QVector3D(float(hull.x(t)), y, float(-hull.halfBeam(t))), QVector3D(0, 1, 0),
                     QVector2D(float(3 * t), 0));
        deckMesh.add(QVector3D(float(hull.x(t)), y, float(hull.halfBeam(t))), QVector3D(0, 1, 0),
                     QVector2D(float(3 * t), 1));
    }
    for (quint32 k = 0; k < stations - 1; ++k) {
        deckMesh.triangle(2 * k, 2 * k + 1, 2 * k + 2);
        deckMesh.triangle(2 * k + 1, 2 * k + 3, 2 * k + 2);
    }
    addMesh(target, std::move(deckMesh),
            hullMaterial ? hullMaterial : plankedWood(QStringLiteral("#b58a54")));

    for (const bool bow : {false, true}) {
        const double t = bow ? 1 : 0;
        const QVector3D normal(bow ? 1 : -1, 0, 0);
        Mesh cap;
        cap.add(QVector3D(float(hull.x(t)), float(hull.sheer(t)), 0), normal, QVector2D());
        for (int j = 0; j < ringPoints; ++j)
            cap.add(shellPoint(hull, t, j / 18.0).toFloat(), normal, QVector2D());
        for (quint32 m = 1; m <= 18; ++m) {
            if (bow)
                cap.triangle(0, m, m + 1);
            else
                cap.triangle(0, m + 1, m);
        }
        addMesh(target, std::move(cap), shellMaterial);
    }

    struct Band {
        double centre, half;
    };
    for (const Band band : {Band{0.32, 0.032}, Band{0.66, 0.035}, Band{0.96, 0.045}}) {
        Mesh mesh;
        for (const int side : {-1, 1}) {
            const auto first = quint32(mesh.positions.size());
            for (int k = 0; k < stations; ++k) {
                const double t = k / 28.0;
                for (const double edge : {band.centre - band.half, band.centre + band.half}) {
                    mesh.add(QVector3D(float(hull.x(t)), float(hull.height(t, edge)),
                                       float(side * (hull.halfBeam(t) * HullSurface::outwardFraction(edge) +
                                                     0.045))),
                             QVector3D(0, 0.2f, float(side)), QVector2D());
                }
            }
            for (quint32 k = 0; k < stations - 1; ++k) {
                const quint32 d = first + 2 * k;
                if (side > 0) {
                    mesh.triangle(d, d + 2, d + 1);
                    mesh.triangle(d + 1, d + 2, d + 3);
                } else {
                    mesh.triangle(d, d + 1, d + 2);
                    mesh.triangle(d + 1, d + 3, d + 2);
                }
            }
        }
        addMesh(target, std::move(mesh), trimMaterial ? trimMaterial : craftedPaint(trim, 0.5, true));
    }

    const std::shared_ptr<Material> railMaterial =
        trimMaterial ? trimMaterial : craftedPaint(trim, 0.48, false);
    for (const int side : {-1, 1}) {
        for (const double height : {0.16, 1.35}) {
            QList<QVector3D> points;
            for (int k = 0; k <= 20; ++k) {
                const double t = k / 20.0;
                points.append(QVector3D(float(hull.x(t)), float(hull.sheer(t) + height),
                                        float(side * hull.halfBeam(t))));
            }
            cable(target, points, height < 1 ? 0.13 : 0.095, railMaterial);
        }
        for (int k = 0; k <= 9; ++k) {
            const double t = k / 9.0;
            auto post = GeometryBuilders::cone(0.055, 0.07, 1.2, 24);
            post->setMaterial(railMaterial);
            SceneNode* node = target.addChild(post);
            node->setPosition(
                QVector3D(float(hull.x(t)), float(hull.sheer(t) + 0.72), float(side * hull.halfBeam(t))));
            node->castsShadow = true;
        }
    }
}

SceneNode* craftedSail(SceneNode& parent, double x, double y, double width, double height,
                       std::shared_ptr<Material> material, double bulge) {
    const auto at = [&](double u, double v) { return sailSurface(width, height, bulge, u, v); };
    auto owned = std::make_unique<SceneNode>();
    owned->setPosition(QVector3D(float(x), float(y), 0));
    SceneNode* sail = parent.addChild(std::move(owned));

    Mesh cloth;
    for (int i = 0; i <= 8; ++i) {
        const double v = i / 8.0;
        for (int j = 0; j <= 12; ++j) {
            const double u = j / 12.0;
            const Vec du = at(std::min(u + 0.002, 1.0), v) - at(std::max(u - 0.002, 0.0), v);
            const Vec dv = at(u, std::min(v + 0.002, 1.0)) - at(u, std::max(v - 0.002, 0.0));
            cloth.add(at(u, v).toFloat(), normalised(cross(du, dv)).toFloat(),
                      QVector2D(float(u), float(1 - v)));
        }
    }
    for (quint32 i = 0; i < 8; ++i) {
        for (quint32 j = 0; j < 12; ++j) {
            const quint32 a = 13 * i + j;
            cloth.triangle(a, a + 1, a + 13);
            cloth.triangle(a + 1, a + 14, a + 13);
        }
    }
    addMesh(*sail, std::move(cloth), material);

    auto seam = craftedPaint(QStringLiteral("#b7a07b"), 0.85, false);
    if (material) {
        seam->writesToDepthBuffer = material->writesToDepthBuffer;
        if (material->writesToDepthBuffer) {
            seam->transparentColor = material->transparentColor;
            seam->transparentImage = material->transparentImage;
        } else {
            // Seams of a see-through sail turn pale and glow with it.
            seam->diffuseColor = color(u"#9ccdb3");
            seam->transparency = 1;
            seam->transparentColor = QColor::fromRgbF(1, 1, 1, 0.62f);
            seam->transparentImage = QImage();
            seam->emissionColor = material->emissionColor;
            seam->emissionIntensity = material->emissionIntensity;
        }
    }
    const Vec lift{0, 0, 0.022};
    for (const double u : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        QList<QVector3D> points;
        for (int k = 0; k <= 8; ++k)
            points.append((at(u, k / 8.0) + lift).toFloat());
        cable(*sail, points, u == 0 || u == 1 ? 0.035 : 0.016, seam);
    }
    for (const double v : {0.0, 1.0}) {
        QList<QVector3D> points;
        for (int k = 0; k <= 12; ++k)
            points.append((at(k / 12.0, v) + lift).toFloat());
        cable(*sail, points, 0.035, seam);
    }
    return PaperweightShipAnimation::tag(sail, PaperweightShipAnimation::Part::sail);
}

void cable(SceneNode& parent, const QList<QVector3D>& points, double radius,
           std::shared_ptr<Material> material) {
    const qsizetype n = points.size();
    if (n < 2)
        return;
    const float r = float(radius);
    Mesh tube;
    for (qsizetype c = 0; c < n; ++c) {
        const QVector3D tangent =
            (points[std::min(c + 1, n - 1)] - points[std::max<qsizetype>(c - 1, 0)]).normalized();
        const QVector3D reference = std::abs(tangent.z()) < 0.95f ? QVector3D(0, 0, 1) : QVector3D(0, 1, 0);
        const QVector3D n1 = QVector3D::crossProduct(tangent, reference).normalized();
        const QVector3D n2 = QVector3D::crossProduct(tangent, n1);
        for (int k = 0; k <= 5; ++k) {
            const float angle = float(k) / 5.0f * 2.0f * 3.1415925f;
            const QVector3D direction = std::cos(angle) * n1 + std::sin(angle) * n2;
            tube.add(points[c] + r * direction, direction, QVector2D(float(c), float(k) / 5.0f));
        }
    }
    for (quint32 c = 0; c + 1 < quint32(n); ++c) {
        for (quint32 k = 0; k < 5; ++k) {
            const quint32 a = 6 * c + k;
            tube.triangle(a, a + 1, a + 6);
            tube.triangle(a + 1, a + 7, a + 6);
        }
    }
    addMesh(parent, std::move(tube), std::move(material))->castsShadow = radius > 0.09;
}

void rod(SceneNode& parent, const QVector3D& from, const QVector3D& to, double radius,
         std::shared_ptr<Material> material) {
    const QVector3D d = to - from;
    const float length = d.length();
    if (length <= 0.0001f)
        return;
    auto cylinder = GeometryBuilders::cylinder(radius, length, 8);
    cylinder->setMaterial(std::move(material));
    SceneNode* node = parent.addChild(cylinder);
    node->setPosition((from + to) / 2);
    node->setOrientation(QQuaternion::rotationTo(QVector3D(0, 1, 0), d / length));
    node->castsShadow = false;
}

} // namespace tallix::PaperweightShipFactory
