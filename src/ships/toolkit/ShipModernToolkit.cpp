// Densified hull stations, smooth and waterline-split meshes, slabs and the sub's body.
#include "ships/toolkit/ShipModernToolkit.h"

#include "scene/GeometryBuilders.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

// Monotone cubic Hermite value of one column between stations i and i + 1.
double interpolate(const QList<double>& xs, const QList<double>& v, qsizetype i, double t) {
    const qsizetype n = v.size();
    QList<double> d(n - 1);
    for (qsizetype k = 0; k + 1 < n; ++k)
        d[k] = (v[k + 1] - v[k]) / (xs[k + 1] - xs[k]);
    const auto tangent = [&](qsizetype k) {
        if (k == 0)
            return d[0];
        if (k == n - 1)
            return d[n - 2];
        if (d[k - 1] * d[k] <= 0)
            return 0.0;
        const double mean = (d[k - 1] + d[k]) / 2;
        const double limit = 3 * std::min(std::abs(d[k - 1]), std::abs(d[k]));
        return std::abs(mean) > limit ? std::copysign(limit, mean) : mean;
    };
    const double h = xs[i + 1] - xs[i];
    const double p0 = v[i];
    const double p1 = v[i + 1];
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double value = (2 * t3 - 3 * t2 + 1) * p0 + (t3 - 2 * t2 + t) * h * tangent(i) +
                         (3 * t2 - 2 * t3) * p1 + (t3 - t2) * h * tangent(i + 1);
    return std::clamp(value, std::min(p0, p1), std::max(p0, p1));
}

struct Corner {
    QVector3D position;
    QVector3D normal;
    QVector2D uv;
};

// Keeps the corners on one side of y = level (both sides keep corners on it).
QList<Corner> clip(const QList<Corner>& polygon, float level, bool above) {
    const auto retained = [&](const Corner& c) {
        return above ? c.position.y() >= level : c.position.y() <= level;
    };
    QList<Corner> out;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const Corner& current = polygon[i];
        const Corner& next = polygon[(i + 1) % polygon.size()];
        if (retained(current))
            out.append(current);
        if (retained(current) != retained(next)) {
            const float w = (level - current.position.y()) / (next.position.y() - current.position.y());
            Corner cut;
            cut.position = current.position + (next.position - current.position) * w;
            cut.position.setY(level);
            const QVector3D normal = current.normal + (next.normal - current.normal) * w;
            cut.normal = normal / std::max(normal.length(), 1e-6f);
            cut.uv = current.uv + (next.uv - current.uv) * w;
            out.append(cut);
        }
    }
    return out;
}

std::shared_ptr<Geometry> meshGeometry(const QList<QVector3D>& vertices, const QList<QVector2D>& uvs,
                                       QList<QList<quint32>> elements, const QList<quint32>& normalIndices) {
    auto geometry = std::make_shared<Geometry>();
    geometry->positions = vertices;
    geometry->normals = modernNormals(vertices, normalIndices);
    geometry->uvs = uvs;
    for (QList<quint32>& indices : elements)
        geometry->elements.append(GeometryElement{std::move(indices), nullptr});
    return geometry;
}

} // namespace

QList<ModernStation> modernSmoothSections(const QList<ModernStation>& stations) {
    if (stations.size() < 2)
        return stations;
    QList<double> xs, beams, crowns, keels;
    for (const ModernStation& s : stations) {
        xs.append(s.x);
        beams.append(s.halfBeam);
        crowns.append(s.crown);
        keels.append(s.keel);
    }
    QList<ModernStation> dense;
    for (qsizetype i = 0; i + 1 < stations.size(); ++i) {
        for (int j = 0; j < 10; ++j) {
            const double t = j / 10.0;
            dense.append({xs[i] + t * (xs[i + 1] - xs[i]), interpolate(xs, beams, i, t),
                          interpolate(xs, crowns, i, t), interpolate(xs, keels, i, t)});
        }
    }
    dense.append(stations.last());
    return dense;
}

QList<QVector3D> modernNormals(const QList<QVector3D>& vertices, const QList<quint32>& indices) {
    QList<QVector3D> normals = faceNormalSums(vertices, indices);
    for (QVector3D& normal : normals) {
        if (normal.length() > 1e-6f)
            normal.normalize();
    }
    return normals;
}

std::shared_ptr<Geometry> modernSmoothMesh(const QList<QVector3D>& vertices, const QList<QVector2D>& uvs,
                                           const QList<quint32>& indices) {
    return meshGeometry(vertices, uvs, {indices}, indices);
}

std::shared_ptr<Geometry> modernPaintSplit(const QList<QVector3D>& vertices, const QList<QVector2D>& uvs,
                                           const QList<quint32>& indices, double level) {
    const QList<QVector3D> normals = modernNormals(vertices, indices);
    auto geometry = std::make_shared<Geometry>();
    QList<quint32> lists[2];
    for (qsizetype t = 0; t + 2 < indices.size(); t += 3) {
        QList<Corner> triangle;
        for (qsizetype c = 0; c < 3; ++c) {
            const quint32 index = indices[t + c];
            triangle.append({vertices[index], normals[index], uvs[index]});
        }
        for (int side = 0; side < 2; ++side) {
            const QList<Corner> polygon = clip(triangle, float(level), side == 0);
            if (polygon.size() < 3)
                continue;
            const auto base = quint32(geometry->positions.size());
            for (const Corner& corner : polygon) {
                geometry->positions.append(corner.position);
                geometry->normals.append(corner.normal);
                geometry->uvs.append(corner.uv);
            }
            for (quint32 f = 2; f < quint32(polygon.size()); ++f)
                lists[side] << base << base + f - 1 << base + f;
        }
    }
    geometry->elements.append(GeometryElement{lists[0], nullptr});
    geometry->elements.append(GeometryElement{lists[1], nullptr});
    return geometry;
}

void modernHull(SceneNode& parent, const QList<ModernStation>& stations, std::shared_ptr<Material> material,
                std::shared_ptr<Material> antifouling) {
    if (stations.size() < 2)
        return;
    const QList<ModernStation> rings = modernSmoothSections(stations);
    const qsizetype count = rings.size();
    QList<QVector3D> vertices;
    QList<QVector2D> uvs;
    QList<quint32> indices;
    for (qsizetype c = 0; c < count; ++c) {
        const ModernStation& s = rings[c];
        const double shoulder = s.crown - 0.55;
        for (int i = 0; i <= 48; ++i) {
            const double a = 2 * pi * i / 48;
            const double cosA = std::cos(a);
            const double y = cosA >= 0 ? shoulder + cosA * 0.55 : shoulder + cosA * (shoulder - s.keel);
            vertices.append(QVector3D(float(s.x), float(y), float(s.halfBeam * std::sin(a))));
            uvs.append(QVector2D(float(double(c) / double(count - 1)), float(i / 48.0)));
        }
    }
    for (quint32 c = 0; c + 1 < quint32(count); ++c) {
        for (quint32 i = 0; i < 48; ++i) {
            const quint32 u = 49 * c + i;
            indices << u << u + 50 << u + 49 << u << u + 1 << u + 50;
        }
    }
    for (const bool bow : {false, true}) {
        const auto c = quint32(bow ? count - 1 : 0);
        const ModernStation& s = rings[c];
        const auto centre = quint32(vertices.size());
        vertices.append(QVector3D(float(s.x), float((s.crown + s.keel) / 2), 0));
        uvs.append(QVector2D(0.5f, 0.5f));
        for (quint32 i = 0; i < 48; ++i) {
            const quint32 u = 49 * c + i;
            if (bow)
                indices << centre << u << u + 1;
            else
                indices << centre << u + 1 << u;
        }
    }
    std::shared_ptr<Geometry> geometry;
    if (antifouling) {
        geometry = modernPaintSplit(vertices, uvs, indices, -0.3);
        geometry->setMaterials({material, antifouling});
    } else {
        geometry = modernSmoothMesh(vertices, uvs, indices);
        geometry->setMaterial(material);
    }
    parent.addChild(geometry)->castsShadow = true;
}

SceneNode* modernFin(SceneNode& parent, const QList<QPointF>& points, double y, double thickness,
                     std::shared_ptr<Material> material, double x) {
    const qsizetype n = points.size();
    if (n < 2)
        return nullptr;
    double minA = points[0].x(), maxA = minA, minB = points[0].y(), maxB = minB;
    for (const QPointF& p : points) {
        minA = std::min(minA, p.x());
        maxA = std::max(maxA, p.x());
        minB = std::min(minB, p.y());
        maxB = std::max(maxB, p.y());
    }
    const double spanA = std::max(maxA - minA, 0.01);
    const double spanB = std::max(maxB - minB, 0.01);
    QList<QVector3D> vertices;
    QList<QVector2D> uvs;
    for (const double factor : {-0.5, 0.5}) {
        for (const QPointF& p : points) {
            vertices.append(QVector3D(float(p.x()), float(thickness * factor), float(p.y())));
            uvs.append(QVector2D(float((p.x() - minA) / spanA), float((p.y() - minB) / spanB)));
        }
    }
    const auto m = quint32(n);
    QList<quint32> walls, top, bottom;
    for (quint32 i = 0; i < m; ++i) {
        const quint32 j = (i + 1) % m;
        walls << i << j + m << j << i << i + m << j + m;
    }
    for (quint32 i = 2; i < m; ++i) {
        top << m << m + i << m + i - 1;
        bottom << 0 << i - 1 << i;
    }
    auto geometry = meshGeometry(vertices, uvs, {walls, top, bottom}, walls + top + bottom);
    geometry->setMaterial(material);
    SceneNode* node = parent.addChild(geometry);
    node->setPosition(QVector3D(float(x), float(y), 0));
    node->castsShadow = true;
    return node;
}

void modernSubHull(SceneNode& parent, std::shared_ptr<Material> material) {
    QList<QVector3D> vertices;
    QList<QVector2D> uvs;
    QList<quint32> indices;
    for (int i = 0; i <= 128; ++i) {
        const double x = i / 128.0 * 33.2 - 17;
        const double q = x < -10.7 ? (x + 10.7) / 6.3 : x > 10.7 ? (x - 10.7) / 5.5 : 0;
        const double r = std::max(3.35 * std::sqrt(std::max(1 - q * q, 0.0)), 0.005);
        for (int j = 0; j <= 32; ++j) {
            const double a = 2 * pi * j / 32;
            vertices.append(QVector3D(float(x), float(r * std::cos(a) - 0.45), float(r * std::sin(a))));
            uvs.append(QVector2D(float(i / 128.0), float(j / 32.0)));
        }
    }
    for (quint32 i = 0; i < 128; ++i) {
        for (quint32 j = 0; j < 32; ++j) {
            const quint32 u = 33 * i + j;
            indices << u << u + 34 << u + 33 << u << u + 1 << u + 34;
        }
    }
    auto geometry = modernSmoothMesh(vertices, uvs, indices);
    geometry->setMaterial(std::move(material));
    parent.addChild(geometry)->castsShadow = true;
}

std::shared_ptr<Material> modernPaint(const QString& hex, double roughness, double metalness) {
    auto material = std::make_shared<Material>();
    material->lightingModel = Material::LightingModel::physicallyBased;
    material->diffuseColor = color(hex);
    material->roughness = roughness;
    material->metalness = metalness;
    material->doubleSided = false;
    return material;
}

SceneNode* modernPiece(SceneNode& parent, std::shared_ptr<Geometry> geometry,
                       std::shared_ptr<Material> material, const QVector3D& position,
                       const QVector3D& euler) {
    geometry->setMaterial(std::move(material));
    SceneNode* node = parent.addChild(std::move(geometry));
    node->setPosition(position);
    node->setEulerAngles(euler);
    node->castsShadow = true;
    return node;
}

std::shared_ptr<Geometry> modernBox(double width, double height, double length) {
    return GeometryBuilders::box(width, height, length,
                                 std::min(0.16 * std::min({width, height, length}), 0.16), 2);
}

std::shared_ptr<Geometry> modernCone(double top, double bottom, double height) {
    return GeometryBuilders::cone(top, bottom, height, 24);
}

std::shared_ptr<Geometry> modernDisc(double radius, int segments) {
    auto geometry = std::make_shared<Geometry>();
    geometry->positions.append(QVector3D());
    geometry->normals.append(QVector3D(0, 0, 1));
    geometry->uvs.append(QVector2D(0.5f, 0.5f));
    for (int k = 0; k <= segments; ++k) {
        const double a = 2 * pi * k / segments;
        geometry->positions.append(QVector3D(float(radius * std::cos(a)), float(radius * std::sin(a)), 0));
        geometry->normals.append(QVector3D(0, 0, 1));
        geometry->uvs.append(QVector2D(float(0.5 + 0.5 * std::cos(a)), float(0.5 + 0.5 * std::sin(a))));
    }
    GeometryElement fan;
    for (quint32 k = 0; k < quint32(std::max(segments, 0)); ++k)
        fan.indices << 0 << k + 1 << k + 2;
    geometry->elements.append(fan);
    return geometry;
}

std::shared_ptr<Geometry> modernTorus(double ring, double tube, int segments, int sides) {
    auto geometry = std::make_shared<Geometry>();
    for (int i = 0; i <= segments; ++i) {
        const double u = 2 * pi * i / segments;
        for (int j = 0; j <= sides; ++j) {
            const double v = 2 * pi * j / sides;
            const double q = ring + tube * std::cos(v);
            geometry->positions.append(
                QVector3D(float(q * std::cos(u)), float(q * std::sin(u)), float(tube * std::sin(v))));
            geometry->normals.append(QVector3D(float(std::cos(u) * std::cos(v)),
                                               float(std::sin(u) * std::cos(v)), float(std::sin(v))));
            geometry->uvs.append(QVector2D(float(double(i) / segments), float(double(j) / sides)));
        }
    }
    GeometryElement element;
    const auto m = quint32(sides);
    for (quint32 i = 0; i < quint32(segments); ++i) {
        for (quint32 j = 0; j < m; ++j) {
            const quint32 a = (m + 1) * i + j;
            element.indices << a << a + m + 1 << a + 1 << a + 1 << a + m + 1 << a + m + 2;
        }
    }
    geometry->elements.append(element);
    return geometry;
}

SceneNode* modernProfile(SceneNode& parent, const QPainterPath& outline, double depth, double chamfer,
                         std::shared_ptr<Material> material) {
    auto shape = GeometryBuilders::extrusion(outline, depth, chamfer);
    SceneNode* node = modernPiece(parent, shape, std::move(material), {});
    const BoundingBox box = shape->boundingBox();
    node->setPosition(QVector3D(0, 0, -(box.min.z() + box.max.z()) / 2));
    return node;
}

QList<QPointF> modernDeckOutline(double length, double width, double bow) {
    return {{-length, -width / 2}, {-0.86 * length, -width}, {0.68 * length, -width}, {length, -bow * width},
            {length, bow * width}, {0.68 * length, width},   {-0.86 * length, width}, {-length, width / 2}};
}

QList<double> modernRow(double start, double end, double step) {
    QList<double> values;
    if (!(step > 0))
        return values;
    for (qint64 k = 0;; ++k) {
        const double x = start + double(k) * step;
        if (x < end) {
            values.append(x);
        } else {
            if (x == end)
                values.append(x);
            break;
        }
    }
    return values;
}

} // namespace tallix::PaperweightShipFactory
