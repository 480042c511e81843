// The round body, ringed portholes, swept tube and castle turret of the special vessels.
#include "scene/GeometryBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

struct ShapeVec {
    double x, y, z;
    ShapeVec operator-(const ShapeVec& o) const { return {x - o.x, y - o.y, z - o.z}; }
    ShapeVec operator+(const ShapeVec& o) const { return {x + o.x, y + o.y, z + o.z}; }
    ShapeVec operator*(double k) const { return {x * k, y * k, z * k}; }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    ShapeVec normalized() const { return *this * (1 / length()); }
    ShapeVec cross(const ShapeVec& o) const {
        return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x};
    }
    QVector3D toVector() const { return at(x, y, z); }
};

SceneNode* placedMesh(SceneNode& node, std::shared_ptr<Geometry> mesh, std::shared_ptr<Material> material) {
    return placedPart(node, std::move(mesh), std::move(material), {});
}

} // namespace

void specialRoundHull(SceneNode& node, const QList<SpecialSection>& sections, double y,
                      std::shared_ptr<Material> upper, std::shared_ptr<Material> lower, double depthScale) {
    const qsizetype n = sections.size();
    for (const bool top : {true, false}) {
        const double start = top ? 0 : pi;
        auto mesh = std::make_shared<Geometry>();
        GeometryElement element;
        for (qsizetype c = 0; c < n; ++c) {
            const SpecialSection& p = sections[std::max<qsizetype>(c - 1, 0)];
            const SpecialSection& q = sections[std::min(c + 1, n - 1)];
            const double f = (q.radius - p.radius) / std::max(q.x - p.x, 0.01);
            const double g = std::sqrt(f * f + 1);
            // A single section has no run along the body: it sits at the start of the texture.
            const double u = n > 1 ? double(c) / double(n - 1) : 0;
            const SpecialSection& s = sections[c];
            for (int i = 0; i <= 18; ++i) {
                const double theta = start + i * pi / 18;
                mesh->positions.append(at(s.x, y + s.radius * std::sin(theta), s.radius * std::cos(theta)));
                mesh->normals.append(at(-f / g, std::sin(theta) / g, std::cos(theta) / g));
                mesh->uvs.append(QVector2D(float(u), float(i / 18.0)));
                if (c < n - 1 && i <= 17) {
                    const auto b = quint32(19 * c + i);
                    element.indices << b << b + 19 << b + 1 << b + 1 << b + 19 << b + 20;
                }
            }
        }
        mesh->elements.append(element);
        placedMesh(node, mesh, top ? upper : lower)->setScale(at(1, 1, depthScale));
    }
}

void specialPortholes(SceneNode& node, const QList<double>& xs, double y, double z, const QString& color) {
    for (const double s : {-1.0, 1.0}) {
        const QVector3D outward(0, s < 0 ? std::numbers::pi_v<float> : 0, 0);
        for (const double x : xs) {
            placedPart(node, modernDisc(0.8, 12), paint(QStringLiteral("#E8C879"), 0.55, 0.25),
                       at(x, y, z * s), outward);
            placedPart(node, modernDisc(0.5, 12), paint(color, 0.55), at(x, y, (z + 0.05) * s), outward);
        }
    }
}

void specialTube(SceneNode& node, const QList<QVector3D>& points, const QList<double>& radii,
                 std::shared_ptr<Material> surface, int sides) {
    const qsizetype n = points.size();
    if (n < 2 || radii.size() != n)
        return;
    QList<ShapeVec> centres;
    for (const QVector3D& p : points)
        centres.append({p.x(), p.y(), p.z()});
    QList<std::optional<ShapeVec>> tangents;
    for (qsizetype e = 0; e < n; ++e) {
        const ShapeVec span = centres[std::min(e + 1, n - 1)] - centres[std::max<qsizetype>(e - 1, 0)];
        tangents.append(span.length() > 0 ? std::optional(span.normalized()) : std::nullopt);
    }
    // A repeated point has no direction of its own: it borrows the nearest ring's, the one
    // behind it first, so no ring collapses into NaN.
    QList<ShapeVec> frames;
    for (qsizetype e = 0; e < n; ++e) {
        std::optional<ShapeVec> t = tangents[e];
        for (qsizetype d = 1; !t && d < n; ++d) {
            if (e - d >= 0 && tangents[e - d])
                t = tangents[e - d];
            else if (e + d < n && tangents[e + d])
                t = tangents[e + d];
        }
        frames.append(t.value_or(ShapeVec{1, 0, 0}));
    }
    auto mesh = std::make_shared<Geometry>();
    GeometryElement element;
    const auto ring = quint32(sides + 1);
    for (qsizetype e = 0; e < n; ++e) {
        const ShapeVec t = frames[e];
        const ShapeVec reference = std::abs(t.y) > 0.85 ? ShapeVec{1, 0, 0} : ShapeVec{0, 1, 0};
        const ShapeVec side = t.cross(reference).normalized();
        const ShapeVec up = side.cross(t);
        for (int k = 0; k <= sides; ++k) {
            const double theta = 2 * pi * k / sides;
            const ShapeVec d = side * std::cos(theta) + up * std::sin(theta);
            mesh->positions.append((centres[e] + d * radii[e]).toVector());
            mesh->normals.append(d.toVector());
            mesh->uvs.append(QVector2D(float(double(k) / sides), float(double(e) / double(n - 1))));
            if (e < n - 1 && k < sides) {
                const auto b = quint32(e) * ring + quint32(k);
                element.indices << b << b + ring << b + 1 << b + 1 << b + ring << b + ring + 1;
            }
        }
    }
    mesh->elements.append(element);
    surface->doubleSided = true;
    placedMesh(node, mesh, surface);
}

void specialTurret(SceneNode& node, double x, double y, double z, double height, double radius,
                   std::shared_ptr<Material> wall, std::shared_ptr<Material> roof) {
    const double h = height;
    const double r = radius;
    placedPart(node, modernCone(0.93 * r, r, h), wall, at(x, y + 0.5 * h, z));
    for (const double band : {0.1, 0.7, 0.97})
        placedPart(node, modernCone(1.05 * r, 1.05 * r, 0.35), wall, at(x, y + band * h, z));
    placedPart(node, modernCone(0, 1.45 * r, 2.7 * r), roof, at(x, y + h + 1.35 * r, z));
    placedPart(node, modernCone(0.06, 0.09, 0.8 * r), roof, at(x, y + h + 3 * r, z));
    for (const double s : {-1.0, 1.0}) {
        placedPart(node, boxPart(0.65, 1.5, 0.16), paint(QStringLiteral("#29243C"), 0.55),
                   at(x, y + 0.65 * h, z + (r + 0.04) * s));
    }
}

} // namespace tallix::PaperweightShipFactory
