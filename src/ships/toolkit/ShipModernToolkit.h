#pragma once
// Smooth computed meshes of the modern ships (liner, submarine, carrier, steamer, tug) and
// the small building steps their builders repeat. No caching and no randomness.
#include "ships/toolkit/ShipToolkit.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QVector2D>
#include <QVector3D>

#include <memory>

namespace tallix::PaperweightShipFactory {

// x along the ship, half-beam, crown height and keel height on the centre plane.
struct ModernStation {
    double x;
    double halfBeam;
    double crown;
    double keel;
    bool operator==(const ModernStation&) const = default;
};

// Ten samples per interval by monotone cubic Hermite interpolation, each column kept
// within the range of its two stations; the last station is kept as it is. Stations must
// be in strictly increasing x.
QList<ModernStation> modernSmoothSections(const QList<ModernStation>& stations);
// Area-weighted unit normals; a vertex no real triangle uses keeps a zero normal.
QList<QVector3D> modernNormals(const QList<QVector3D>& vertices, const QList<quint32>& indices);
std::shared_ptr<Geometry> modernSmoothMesh(const QList<QVector3D>& vertices, const QList<QVector2D>& uvs,
                                           const QList<quint32>& indices);
// The mesh cut at y = level: element 0 is everything at or above it, element 1 at or below.
std::shared_ptr<Geometry> modernPaintSplit(const QList<QVector3D>& vertices, const QList<QVector2D>& uvs,
                                           const QList<quint32>& indices, double level);
// A closed hull lofted through the stations (49-vertex rings, two caps); with an
// antifouling material, that paints it below y = −0.3. Nothing for fewer than two stations.
void modernHull(SceneNode& parent, const QList<ModernStation>& stations, std::shared_ptr<Material> material,
                std::shared_ptr<Material> antifouling = nullptr);
// A slab of the outline (points (x, z)) in the node's x–z plane, placed at (x, y, 0).
// Faces are fanned from the first point (convex outlines). Null for fewer than two points.
SceneNode* modernFin(SceneNode& parent, const QList<QPointF>& points, double y, double thickness,
                     std::shared_ptr<Material> material, double x);
// The submarine's body of revolution around y = −0.45, from x = −17 to 16.2.
void modernSubHull(SceneNode& parent, std::shared_ptr<Material> material);

std::shared_ptr<Material> modernPaint(const QString& hex, double roughness, double metalness);
SceneNode* modernPiece(SceneNode& parent, std::shared_ptr<Geometry> geometry,
                       std::shared_ptr<Material> material, const QVector3D& position,
                       const QVector3D& euler = {});
// Chamfer 0.16 of the smallest side, at most 0.16.
std::shared_ptr<Geometry> modernBox(double width, double height, double length);
std::shared_ptr<Geometry> modernCone(double top, double bottom, double height);
// In the x–y plane facing +z.
std::shared_ptr<Geometry> modernDisc(double radius, int segments);
// In the x–y plane around z.
std::shared_ptr<Geometry> modernTorus(double ring, double tube, int segments, int sides);
// Extruded along z, centred on z = 0.
SceneNode* modernProfile(SceneNode& parent, const QPainterPath& outline, double depth, double chamfer,
                         std::shared_ptr<Material> material);
// Half-length, half-width and the bow's fraction of the half-width.
QList<QPointF> modernDeckOutline(double length, double width, double bow);
// start + k·step while below end, plus end only when a step lands on it exactly; each
// value computed from k, never accumulated. Empty unless step > 0.
QList<double> modernRow(double start, double end, double step);

} // namespace tallix::PaperweightShipFactory
