#include "scene/GeometryBuilders.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace tallix::GeometryBuilders {

namespace {

// Adds vertices to one geometry and triangles to its current element.
struct MeshWriter {
    std::shared_ptr<Geometry> geometry = std::make_shared<Geometry>();

    void beginElement() { geometry->elements.append(GeometryElement{{}, std::make_shared<Material>()}); }
    quint32 vertex(const QVector3D& position, const QVector3D& normal, const QVector2D& uv) {
        geometry->positions.append(position);
        geometry->normals.append(normal);
        geometry->uvs.append(uv);
        return quint32(geometry->positions.size() - 1);
    }
    void triangle(quint32 a, quint32 b, quint32 c) { geometry->elements.last().indices.append({a, b, c}); }
};

// The steps one face takes across each rounded edge it meets: the two faces at an edge share
// its segments, each rounding towards the other as far as 45°.
int boxFaceSteps(int segments) {
    return (segments + 1) / 2;
}

// Stops along one half-extent h of a box: each rounded edge's segments split at 45°, spaced
// for equal angles once projected onto the rounding. With an odd count the segment across
// 45° is split at its middle, so the edge keeps exactly its segments.
QList<float> boxStops(double h, double r, int segments) {
    if (r <= 0 || segments <= 0)
        return {float(-h), float(h)};
    const int steps = boxFaceSteps(segments);
    auto offset = [&](int i) { return r * std::tan(std::min(M_PI / 2 * i / segments, M_PI / 4)); };
    QList<float> stops;
    for (int i = 0; i <= steps; ++i)
        stops.append(float(-h + r - offset(steps - i)));
    const int first = (h - r) - (-h + r) > 1e-9 ? 0 : 1;
    for (int i = first; i <= steps; ++i)
        stops.append(float(h - r + offset(i)));
    return stops;
}

} // namespace

std::shared_ptr<Geometry> box(double width, double height, double length, double chamferRadius,
                              int chamferSegments) {
    const QVector3D half(float(std::max(width, 0.0) / 2), float(std::max(height, 0.0) / 2),
                         float(std::max(length, 0.0) / 2));
    const double r = std::clamp(chamferRadius, 0.0, double(std::min({half.x(), half.y(), half.z()})));
    const QList<float> stops[3] = {boxStops(half.x(), r, chamferSegments),
                                   boxStops(half.y(), r, chamferSegments),
                                   boxStops(half.z(), r, chamferSegments)};
    struct Face {
        int normalAxis;
        float sign;
        int rightAxis;
        float rightSign;
        int upAxis;
        float upSign;
    };
    // Right × up = the outward normal, so the grid winds counter-clockwise from outside.
    const Face faces[6] = {{2, 1, 0, 1, 1, 1},  {0, 1, 2, -1, 1, 1}, {2, -1, 0, -1, 1, 1},
                           {0, -1, 2, 1, 1, 1}, {1, 1, 0, 1, 2, -1}, {1, -1, 0, 1, 2, 1}};
    const QVector3D inner = half - QVector3D(float(r), float(r), float(r));
    // Where two faces meet on a rounded edge of an odd count, the point lies on the chord of
    // the segment across 45°, not on the rounding.
    const double seamRadius =
        chamferSegments > 0 && chamferSegments % 2 == 1 ? r * std::cos(M_PI / 4 / chamferSegments) : r;
    auto seamAt = [&](const QVector3D& p) {
        int onBoundary = 0;
        for (int axis = 0; axis < 3; ++axis)
            onBoundary += std::abs(p[axis]) >= half[axis];
        return onBoundary >= 2;
    };
    MeshWriter mesh;
    for (const Face& face : faces) {
        mesh.beginElement();
        const QList<float>& across = stops[face.rightAxis];
        const QList<float>& up = stops[face.upAxis];
        const quint32 first = quint32(mesh.geometry->positions.size());
        for (qsizetype j = 0; j < up.size(); ++j) {
            for (qsizetype i = 0; i < across.size(); ++i) {
                QVector3D p;
                p[face.normalAxis] = face.sign * half[face.normalAxis];
                p[face.rightAxis] = face.rightSign * across[i];
                p[face.upAxis] = face.upSign * up[j];
                QVector3D normal;
                normal[face.normalAxis] = face.sign;
                QVector3D core;
                for (int axis = 0; axis < 3; ++axis)
                    core[axis] = std::clamp(p[axis], -inner[axis], inner[axis]);
                const QVector3D out = p - core;
                if (r > 0 && out.lengthSquared() > 1e-18f) {
                    normal = out.normalized();
                    p = core + normal * float(seamAt(p) ? seamRadius : r);
                }
                const float u = half[face.rightAxis] > 0
                                    ? (across[i] + half[face.rightAxis]) / (2 * half[face.rightAxis])
                                    : 0;
                const float v =
                    half[face.upAxis] > 0 ? (half[face.upAxis] - up[j]) / (2 * half[face.upAxis]) : 0;
                mesh.vertex(p, normal, QVector2D(u, v));
            }
        }
        const quint32 row = quint32(across.size());
        for (quint32 j = 0; j + 1 < quint32(up.size()); ++j) {
            for (quint32 i = 0; i + 1 < row; ++i) {
                const quint32 a = first + j * row + i;
                mesh.triangle(a, a + 1, a + row + 1);
                mesh.triangle(a, a + row + 1, a + row);
            }
        }
    }
    return mesh.geometry;
}

std::shared_ptr<Geometry> cone(double topRadius, double bottomRadius, double height, int radialSegments) {
    const int n = std::max(radialSegments, 3);
    const float rt = float(std::max(topRadius, 0.0));
    const float rb = float(std::max(bottomRadius, 0.0));
    const float h = float(std::max(height, 0.0));
    const float top = h / 2;
    const float bottom = -h / 2;
    auto around = [n](double i) { return 2 * M_PI * i / n; };
    auto sideNormal = [&](double a) {
        return QVector3D(float(h * std::sin(a)), rb - rt, float(h * std::cos(a))).normalized();
    };
    MeshWriter mesh;
    mesh.beginElement();
    if (rt > 0 || rb > 0) {
        const quint32 first = quint32(mesh.geometry->positions.size());
        for (int i = 0; i <= n; ++i) {
            // At a tip the normal of the middle of the segment leaving it.
            const double a = around(i);
            const double tipA = around(i + 0.5);
            const float s = float(std::sin(a));
            const float c = float(std::cos(a));
            mesh.vertex(QVector3D(rt * s, top, rt * c), sideNormal(rt > 0 ? a : tipA),
                        QVector2D(float(i) / n, 0));
            mesh.vertex(QVector3D(rb * s, bottom, rb * c), sideNormal(rb > 0 ? a : tipA),
                        QVector2D(float(i) / n, 1));
        }
        for (quint32 i = 0; i < quint32(n); ++i) {
            const quint32 t0 = first + 2 * i;
            const quint32 b0 = t0 + 1;
            const quint32 t1 = t0 + 2;
            const quint32 b1 = t0 + 3;
            if (rt > 0 && rb > 0) {
                mesh.triangle(b0, b1, t1);
                mesh.triangle(b0, t1, t0);
            } else if (rt > 0) {
                mesh.triangle(b0, t1, t0);
            } else {
                mesh.triangle(b0, b1, t0);
            }
        }
    }
    for (const bool isTop : {true, false}) {
        mesh.beginElement();
        const float r = isTop ? rt : rb;
        if (r <= 0)
            continue;
        const float y = isTop ? top : bottom;
        const QVector3D normal(0, isTop ? 1.0f : -1.0f, 0);
        const quint32 centre = mesh.vertex(QVector3D(0, y, 0), normal, QVector2D(0.5f, 0.5f));
        for (int i = 0; i <= n; ++i) {
            const float s = float(std::sin(around(i)));
            const float c = float(std::cos(around(i)));
            mesh.vertex(QVector3D(r * s, y, r * c), normal,
                        QVector2D(0.5f + 0.5f * s, isTop ? 0.5f + 0.5f * c : 0.5f - 0.5f * c));
        }
        for (quint32 i = 0; i < quint32(n); ++i) {
            if (isTop)
                mesh.triangle(centre, centre + 1 + i, centre + 2 + i);
            else
                mesh.triangle(centre, centre + 2 + i, centre + 1 + i);
        }
    }
    return mesh.geometry;
}

std::shared_ptr<Geometry> cylinder(double radius, double height, int radialSegments) {
    return cone(radius, radius, height, radialSegments);
}

std::shared_ptr<Geometry> tube(double innerRadius, double outerRadius, double height, int radialSegments) {
    const int n = std::max(radialSegments, 3);
    const float ro = float(std::max(outerRadius, 0.0));
    const float ri = float(std::clamp(innerRadius, 0.0, double(ro)));
    const float top = float(std::max(height, 0.0) / 2);
    auto around = [n](int i) { return 2 * M_PI * i / n; };
    MeshWriter mesh;
    for (const bool outer : {true, false}) {
        mesh.beginElement();
        const float r = outer ? ro : ri;
        const float facing = outer ? 1.0f : -1.0f;
        const quint32 first = quint32(mesh.geometry->positions.size());
        for (int i = 0; i <= n; ++i) {
            const float s = float(std::sin(around(i)));
            const float c = float(std::cos(around(i)));
            const QVector3D normal(facing * s, 0, facing * c);
            mesh.vertex(QVector3D(r * s, top, r * c), normal, QVector2D(float(i) / n, 0));
            mesh.vertex(QVector3D(r * s, -top, r * c), normal, QVector2D(float(i) / n, 1));
        }
        for (quint32 i = 0; i < quint32(n); ++i) {
            const quint32 t0 = first + 2 * i;
            if (outer) {
                mesh.triangle(t0 + 1, t0 + 3, t0 + 2);
                mesh.triangle(t0 + 1, t0 + 2, t0);
            } else {
                mesh.triangle(t0 + 1, t0 + 2, t0 + 3);
                mesh.triangle(t0 + 1, t0, t0 + 2);
            }
        }
    }
    for (const bool isTop : {true, false}) {
        mesh.beginElement();
        const float y = isTop ? top : -top;
        const QVector3D normal(0, isTop ? 1.0f : -1.0f, 0);
        const quint32 first = quint32(mesh.geometry->positions.size());
        for (int i = 0; i <= n; ++i) {
            const float s = float(std::sin(around(i)));
            const float c = float(std::cos(around(i)));
            const float inner = ro > 0 ? ri / ro : 0;
            const float v = isTop ? 1.0f : -1.0f;
            mesh.vertex(QVector3D(ro * s, y, ro * c), normal,
                        QVector2D(0.5f + 0.5f * s, 0.5f + 0.5f * v * c));
            mesh.vertex(QVector3D(ri * s, y, ri * c), normal,
                        QVector2D(0.5f + 0.5f * inner * s, 0.5f + 0.5f * inner * v * c));
        }
        for (quint32 i = 0; i < quint32(n); ++i) {
            const quint32 o0 = first + 2 * i;
            if (isTop) {
                mesh.triangle(o0, o0 + 2, o0 + 3);
                mesh.triangle(o0, o0 + 3, o0 + 1);
            } else {
                mesh.triangle(o0, o0 + 3, o0 + 2);
                mesh.triangle(o0, o0 + 1, o0 + 3);
            }
        }
    }
    return mesh.geometry;
}

std::shared_ptr<Geometry> sphere(double radius, int segments) {
    const int n = std::max(segments, 4);
    const int rows = std::max(n / 2, 2);
    const float r = float(std::max(radius, 0.0));
    MeshWriter mesh;
    mesh.beginElement();
    for (int j = 0; j <= rows; ++j) {
        const double polar = M_PI * j / rows;
        for (int i = 0; i <= n; ++i) {
            const double a = 2 * M_PI * i / n;
            const QVector3D normal(float(std::sin(polar) * std::sin(a)), float(std::cos(polar)),
                                   float(std::sin(polar) * std::cos(a)));
            mesh.vertex(normal * r, normal, QVector2D(float(i) / n, float(j) / rows));
        }
    }
    const quint32 row = quint32(n + 1);
    for (quint32 j = 0; j < quint32(rows); ++j) {
        for (quint32 i = 0; i < quint32(n); ++i) {
            const quint32 t0 = j * row + i;
            const quint32 b0 = t0 + row;
            if (j > 0)
                mesh.triangle(b0, t0 + 1, t0);
            if (j + 1 < quint32(rows))
                mesh.triangle(b0, b0 + 1, t0 + 1);
        }
    }
    return mesh.geometry;
}

std::shared_ptr<Geometry> plane(double width, double height) {
    const float w = float(width / 2);
    const float h = float(height / 2);
    const QVector3D normal(0, 0, 1);
    MeshWriter mesh;
    mesh.beginElement();
    mesh.vertex(QVector3D(-w, h, 0), normal, QVector2D(0, 0));
    mesh.vertex(QVector3D(w, h, 0), normal, QVector2D(1, 0));
    mesh.vertex(QVector3D(w, -h, 0), normal, QVector2D(1, 1));
    mesh.vertex(QVector3D(-w, -h, 0), normal, QVector2D(0, 1));
    mesh.triangle(3, 2, 1);
    mesh.triangle(3, 1, 0);
    return mesh.geometry;
}

namespace {

using Outline = QList<QPointF>;

void flattenCubic(const QPointF& p0, const QPointF& p1, const QPointF& p2, const QPointF& p3,
                  double tolerance, int depth, Outline& out) {
    const QPointF chord = p3 - p0;
    const double length = std::hypot(chord.x(), chord.y());
    auto distance = [&](const QPointF& p) {
        if (length <= 0)
            return std::hypot(p.x() - p0.x(), p.y() - p0.y());
        return std::abs((p.x() - p0.x()) * chord.y() - (p.y() - p0.y()) * chord.x()) / length;
    };
    // The curve stays within 3/4 of its control points' distance from the chord.
    if (depth >= 12 || 0.75 * std::max(distance(p1), distance(p2)) <= tolerance) {
        out.append(p3);
        return;
    }
    const QPointF a = (p0 + p1) / 2, b = (p1 + p2) / 2, c = (p2 + p3) / 2;
    const QPointF d = (a + b) / 2, e = (b + c) / 2;
    const QPointF m = (d + e) / 2;
    flattenCubic(p0, a, d, m, tolerance, depth + 1, out);
    flattenCubic(m, e, c, p3, tolerance, depth + 1, out);
}

double signedArea(const Outline& polygon) {
    double sum = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF& a = polygon[i];
        const QPointF& b = polygon[(i + 1) % polygon.size()];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return sum / 2;
}

// Counter-clockwise closed outlines without repeated points.
QList<Outline> outlines(const QPainterPath& path) {
    const QRectF bounds = path.controlPointRect();
    const double tolerance = std::max(curveFlatness * std::max(bounds.width(), bounds.height()), 1e-9);
    QList<Outline> result;
    Outline current;
    auto finish = [&] {
        Outline clean;
        for (const QPointF& p : current) {
            if (clean.isEmpty() || clean.last() != p)
                clean.append(p);
        }
        while (clean.size() > 1 && clean.first() == clean.last())
            clean.removeLast();
        if (clean.size() >= 3 && std::abs(signedArea(clean)) > 0) {
            if (signedArea(clean) < 0)
                std::reverse(clean.begin(), clean.end());
            result.append(clean);
        }
        current.clear();
    };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        if (element.isMoveTo()) {
            finish();
            current.append(element);
        } else if (element.isLineTo()) {
            current.append(element);
        } else if (element.isCurveTo() && i + 2 < path.elementCount() && !current.isEmpty()) {
            flattenCubic(current.last(), element, path.elementAt(i + 1), path.elementAt(i + 2), tolerance, 0,
                         current);
            i += 2;
        }
    }
    finish();
    return result;
}

double cross(const QPointF& o, const QPointF& a, const QPointF& b) {
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

bool inTriangle(const QPointF& p, const QPointF& a, const QPointF& b, const QPointF& c) {
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Ear clipping of a counter-clockwise outline; triangles counter-clockwise.
QList<quint32> triangulate(const Outline& polygon) {
    QList<quint32> remaining;
    for (qsizetype i = 0; i < polygon.size(); ++i)
        remaining.append(quint32(i));
    QList<quint32> triangles;
    while (remaining.size() > 3) {
        const qsizetype n = remaining.size();
        qsizetype ear = -1;
        qsizetype flat = -1;
        for (qsizetype i = 0; i < n && ear < 0; ++i) {
            const QPointF& a = polygon[remaining[(i + n - 1) % n]];
            const QPointF& b = polygon[remaining[i]];
            const QPointF& c = polygon[remaining[(i + 1) % n]];
            const double turn = cross(a, b, c);
            if (turn <= 0) {
                if (turn == 0 && flat < 0)
                    flat = i;
                continue;
            }
            bool empty = true;
            for (qsizetype k = 0; k < n && empty; ++k) {
                if (k == i || k == (i + n - 1) % n || k == (i + 1) % n)
                    continue;
                const QPointF& p = polygon[remaining[k]];
                if (p != a && p != b && p != c && inTriangle(p, a, b, c))
                    empty = false;
            }
            if (empty)
                ear = i;
        }
        if (ear < 0 && flat >= 0) {
            // A point on a straight run adds no area: drop it.
            remaining.removeAt(flat);
            continue;
        }
        if (ear < 0)
            ear = 0; // a self-touching outline: cut on rather than loop
        triangles.append({remaining[(ear + n - 1) % n], remaining[ear], remaining[(ear + 1) % n]});
        remaining.removeAt(ear);
    }
    if (remaining.size() == 3)
        triangles.append({remaining[0], remaining[1], remaining[2]});
    return triangles;
}

QPointF outwardNormal(const QPointF& from, const QPointF& to) {
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    return length > 0 ? QPointF(d.y() / length, -d.x() / length) : QPointF();
}

// The outline moved inward by `inset` along the bisector of each corner.
Outline insetOutline(const Outline& polygon, double inset) {
    if (inset <= 0)
        return polygon;
    Outline result;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF n1 = outwardNormal(polygon[(i + n - 1) % n], polygon[i]);
        const QPointF n2 = outwardNormal(polygon[i], polygon[(i + 1) % n]);
        QPointF m = n1 + n2;
        const double length = std::hypot(m.x(), m.y());
        if (length < 1e-9) {
            result.append(polygon[i]);
            continue;
        }
        m /= length;
        const double along = QPointF::dotProduct(m, n1);
        // Sharp corners would throw the point far away: limit the mitre.
        const double distance = inset / std::max(along, 0.25);
        result.append(polygon[i] - m * distance);
    }
    return result;
}

} // namespace

std::shared_ptr<Geometry> extrusion(const QPainterPath& outline, double depth, double chamferRadius) {
    const QList<Outline> polygons = outlines(outline);
    const QRectF bounds = outline.controlPointRect();
    const double d = std::max(depth, 0.0);
    const double chamfer = std::clamp(chamferRadius, 0.0, d / 2);
    auto capUV = [&](const QPointF& p) {
        return QVector2D(bounds.width() > 0 ? float((p.x() - bounds.left()) / bounds.width()) : 0,
                         bounds.height() > 0 ? float((bounds.bottom() - p.y()) / bounds.height()) : 0);
    };
    auto at = [](const QPointF& p, double z) { return QVector3D(float(p.x()), float(p.y()), float(z)); };
    MeshWriter mesh;
    if (d == 0) {
        mesh.geometry->doubleSided = true;
        mesh.beginElement();
        for (const Outline& polygon : polygons) {
            const quint32 first = quint32(mesh.geometry->positions.size());
            for (const QPointF& p : polygon)
                mesh.vertex(at(p, 0), QVector3D(0, 0, 1), capUV(p));
            for (const quint32 index : triangulate(polygon))
                mesh.geometry->elements.last().indices.append(first + index);
        }
        return mesh.geometry;
    }
    const double face = d / 2;
    const double edge = d / 2 - chamfer;
    QList<Outline> insets;
    for (const Outline& polygon : polygons)
        insets.append(insetOutline(polygon, chamfer));
    for (const bool front : {true, false}) {
        mesh.beginElement();
        for (qsizetype k = 0; k < polygons.size(); ++k) {
            const quint32 first = quint32(mesh.geometry->positions.size());
            for (const QPointF& p : insets[k])
                mesh.vertex(at(p, front ? face : -face), QVector3D(0, 0, front ? 1.0f : -1.0f), capUV(p));
            const QList<quint32> triangles = triangulate(polygons[k]);
            for (qsizetype t = 0; t < triangles.size(); t += 3) {
                if (front)
                    mesh.triangle(first + triangles[t], first + triangles[t + 1], first + triangles[t + 2]);
                else
                    mesh.triangle(first + triangles[t], first + triangles[t + 2], first + triangles[t + 1]);
            }
        }
    }
    // One band around each outline from `lower` to `upper` (outline or inset at each end);
    // a normal's z part tilts the chamfers.
    auto band = [&](bool lowerInset, double lowerZ, bool upperInset, double upperZ, float normalZ) {
        for (qsizetype k = 0; k < polygons.size(); ++k) {
            const Outline& polygon = polygons[k];
            const qsizetype n = polygon.size();
            double perimeter = 0;
            for (qsizetype i = 0; i < n; ++i)
                perimeter += std::hypot(polygon[(i + 1) % n].x() - polygon[i].x(),
                                        polygon[(i + 1) % n].y() - polygon[i].y());
            double run = 0;
            for (qsizetype i = 0; i < n; ++i) {
                const qsizetype j = (i + 1) % n;
                const QPointF normal = outwardNormal(polygon[i], polygon[j]);
                // Gentle corners (flattened curves) share a normal; sharp ones keep their edge.
                auto smooth = [&](const QPointF& other) {
                    const QPointF sum = normal + other;
                    const double length = std::hypot(sum.x(), sum.y());
                    if (QPointF::dotProduct(normal, other) < 0.82 || length < 1e-9)
                        return normal;
                    return sum / length;
                };
                const QPointF startNormal = smooth(outwardNormal(polygon[(i + n - 1) % n], polygon[i]));
                const QPointF endNormal = smooth(outwardNormal(polygon[j], polygon[(j + 1) % n]));
                const double length =
                    std::hypot(polygon[j].x() - polygon[i].x(), polygon[j].y() - polygon[i].y());
                const float u0 = perimeter > 0 ? float(run / perimeter) : 0;
                run += length;
                const float u1 = perimeter > 0 ? float(run / perimeter) : 0;
                auto n3 = [normalZ](const QPointF& p) {
                    return QVector3D(float(p.x()), float(p.y()), normalZ).normalized();
                };
                const float v0 = float((face - upperZ) / d);
                const float v1 = float((face - lowerZ) / d);
                const Outline& lowerRing = lowerInset ? insets[k] : polygon;
                const Outline& upperRing = upperInset ? insets[k] : polygon;
                const quint32 b0 = mesh.vertex(at(lowerRing[i], lowerZ), n3(startNormal), QVector2D(u0, v1));
                const quint32 b1 = mesh.vertex(at(lowerRing[j], lowerZ), n3(endNormal), QVector2D(u1, v1));
                const quint32 t1 = mesh.vertex(at(upperRing[j], upperZ), n3(endNormal), QVector2D(u1, v0));
                const quint32 t0 = mesh.vertex(at(upperRing[i], upperZ), n3(startNormal), QVector2D(u0, v0));
                mesh.triangle(b0, b1, t1);
                mesh.triangle(b0, t1, t0);
            }
        }
    };
    mesh.beginElement();
    if (edge > 0)
        band(false, -edge, false, edge, 0);
    if (chamfer > 0) {
        mesh.beginElement();
        band(false, edge, true, face, 1);
        mesh.beginElement();
        band(true, -face, false, -edge, -1);
    }
    return mesh.geometry;
}

} // namespace tallix::GeometryBuilders
