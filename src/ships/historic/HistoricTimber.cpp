// The carved timber hull, strakes, anchors, capstan and masts of the historic ships.
#include "ships/historic/HistoricShipToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {

struct StrakeRow {
    double x;
    double rise;
    double width;
};

// Stern to bow: the band rises and narrows towards both ends of the sheer.
constexpr StrakeRow strakeRows[] = {
    {-13.9, 0.55, 0.88}, {-11.0, 0.08, 0.98}, {-6.0, 0, 1.0},    {1.0, 0, 1.0},
    {8.7, 0.06, 0.95},   {12.1, 0.43, 0.76},  {14.5, 1.1, 0.47},
};

SceneNode* addTimberMesh(SceneNode& parent, std::shared_ptr<Geometry> geometry,
                         std::shared_ptr<Material> material) {
    geometry->setMaterial(std::move(material));
    SceneNode* node = parent.addChild(std::move(geometry));
    node->castsShadow = true;
    return node;
}

} // namespace

HistoricPoint timberSectionPoint(const TimberStation& station, int k) {
    const double a = pi * k / 16;
    return {station.x, station.deckY - (station.deckY - station.keelY) * std::pow(std::sin(a), 0.38),
            station.halfBeam * std::cos(a)};
}

SceneNode* shapedTimberHull(SceneNode& parent, const QList<TimberStation>& stations,
                            std::shared_ptr<Material> material) {
    const auto n = quint32(stations.size());
    auto geometry = std::make_shared<Geometry>();
    QList<HistoricPoint> points;
    for (quint32 s = 0; s < n; ++s) {
        for (int k = 0; k <= 16; ++k) {
            points.append(timberSectionPoint(stations[s], k));
            geometry->uvs.append(QVector2D(float(n > 1 ? double(s) / (n - 1) : 0), float(k / 16.0)));
        }
    }
    QList<quint32> indices;
    for (quint32 s = 1; s < n; ++s) {
        const quint32 p = 17 * (s - 1);
        const quint32 q = 17 * s;
        for (quint32 k = 1; k <= 16; ++k)
            indices << p + k - 1 << p + k << q + k - 1 << p + k << q + k << q + k - 1;
        indices << p << q << p + 16 << p + 16 << q << q + 16;
    }
    if (n >= 2) {
        const quint32 e = 17 * (n - 1);
        for (quint32 k = 1; k <= 15; ++k)
            indices << 0 << k + 1 << k;
        for (quint32 k = 1; k <= 15; ++k)
            indices << e << e + k << e + k + 1;
    }
    // Summed unnormalised face normals, in double so the smallest faces still count.
    QList<HistoricPoint> sums(points.size());
    for (qsizetype t = 0; t + 2 < indices.size(); t += 3) {
        const HistoricPoint& a = points[indices[t]];
        const HistoricPoint& b = points[indices[t + 1]];
        const HistoricPoint& c = points[indices[t + 2]];
        const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
        const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        const HistoricPoint normal{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
        for (qsizetype corner = 0; corner < 3; ++corner) {
            HistoricPoint& sum = sums[indices[t + corner]];
            sum.x += normal.x;
            sum.y += normal.y;
            sum.z += normal.z;
        }
    }
    for (qsizetype i = 0; i < points.size(); ++i) {
        const HistoricPoint& sum = sums[i];
        const double length = std::max(std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z), 0.0001);
        geometry->positions.append(points[i].toVector());
        geometry->normals.append(
            QVector3D(float(sum.x / length), float(sum.y / length), float(sum.z / length)));
    }
    geometry->elements.append(GeometryElement{indices, nullptr});
    return addTimberMesh(parent, geometry, std::move(material));
}

void historicStrake(SceneNode& parent, double y, double z, std::shared_ptr<Material> material,
                    double thickness) {
    const bool outboardPlus = z > 0;
    const QVector3D normal(0, 0.1f, outboardPlus ? 1.0f : -1.0f);
    auto geometry = std::make_shared<Geometry>();
    for (int i = 0; i < 7; ++i) {
        const StrakeRow& row = strakeRows[i];
        const auto x = float(row.x);
        const auto across = float(z * row.width);
        geometry->positions << QVector3D(x, float(y + row.rise), across)
                            << QVector3D(x, float(y + row.rise - thickness), across);
        geometry->normals << normal << normal;
        geometry->uvs << QVector2D(float(i / 6.0), 0) << QVector2D(float(i / 6.0), 1);
    }
    GeometryElement band;
    for (quint32 i = 1; i <= 6; ++i) {
        const quint32 j = 2 * (i - 1);
        if (outboardPlus)
            band.indices << j << j + 1 << j + 2 << j + 1 << j + 3 << j + 2;
        else
            band.indices << j << j + 2 << j + 1 << j + 1 << j + 2 << j + 3;
    }
    geometry->elements.append(band);
    addTimberMesh(parent, geometry, std::move(material));
}

void anchors(SceneNode& parent, double x, double y, double beam, std::shared_ptr<Material> material) {
    const auto at = [](double px, double py, double pz) {
        return QVector3D(float(px), float(py), float(pz));
    };
    for (const int side : {-1, 1}) {
        const double zs = beam * side * 0.5;
        rod(parent, at(x, y + 0.8, zs), at(x - 0.3, y - 1.0, zs), 0.085, material);
        rod(parent, at(x - 0.8, y + 0.4, zs), at(x + 0.55, y + 0.6, zs), 0.075, material);
        rod(parent, at(x - 0.3, y - 1.0, zs), at(x - 1.0, y - 0.45, zs), 0.09, material);
        rod(parent, at(x - 0.3, y - 1.0, zs), at(x + 0.5, y - 0.35, zs), 0.09, material);
    }
}

void capstan(SceneNode& parent, double x, double y, std::shared_ptr<Material> material,
             std::shared_ptr<Material> rim) {
    const auto fx = float(x);
    const auto fy = float(y);
    modernPiece(parent, modernCone(0.42, 0.62, 0.9), material, {fx, fy, 0});
    modernPiece(parent, modernCone(0.72, 0.72, 0.16), std::move(rim), {fx, float(y + 0.5), 0});
    for (const float z : {-0.2f, 0.2f})
        rod(parent, {float(x - 1), float(y + 0.4), z}, {float(x + 1), float(y + 0.4), z}, 0.065, material);
}

void detailedMast(SceneNode& parent, double x, double deck, double top, std::shared_ptr<Material> material,
                  std::shared_ptr<Material> trim) {
    const double fightingTop = deck + 0.58 * (top - deck);
    const auto fx = float(x);
    modernPiece(parent, modernCone(0.16, 0.32, top - deck), material, {fx, float((deck + top) / 2), 0});
    modernPiece(parent, modernCone(0.85, 0.48, 0.55), material, {fx, float(fightingTop), 0});
    modernPiece(parent, modernTorus(0.77, 0.07, 18, 5), trim, {fx, float(fightingTop + 0.33), 0},
                {float(pi / 2), 0, 0});
    modernPiece(parent, modernCone(0.23, 0.23, 0.35), trim, {fx, float(deck + 0.25), 0});
}

} // namespace tallix::PaperweightShipFactory
