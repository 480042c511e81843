#pragma once
// The shared pieces every ship builder dresses its models with: colour texts, painted
// materials, outlines, the carved hull, sails, cables and rods. Pirate and special fleets
// call these unchanged. All of it runs on one thread (the render thread in the app): the
// picture caches take no locks and must never be reached from two threads.
#include "scene/Material.h"
#include "scene/SceneNode.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <QVector2D>
#include <QVector3D>

#include <memory>
#include <numbers>

namespace tallix::PaperweightShipFactory {

inline constexpr double pi = std::numbers::pi;
inline constexpr float piFloat = std::numbers::pi_v<float>;

// A point from the doubles the builders measure in.
inline QVector3D at(double x, double y, double z) {
    return QVector3D(float(x), float(y), float(z));
}

// "#rrggbb" (either case). Every "#" at both ends is dropped, then the rest must be one
// optional sign and base-16 digits of a value that fits 32 bits; anything else is black.
// Bits 24–31 are ignored; alpha is always 1.
QColor color(QStringView text);
// Physically based, double-sided, metalness 0, showing the picture.
std::shared_ptr<Material> textured(const QImage& image, double roughness);
// Straight lines through the points, closed; empty for no points.
QPainterPath path(const QList<QPointF>& points);

// Each call returns a new material; the painted picture is shared per colour text exactly
// as passed ("#8B5A2B" and "#8b5a2b" are two pictures).
std::shared_ptr<Material> woodMaterial(const QString& hex);
std::shared_ptr<Material> metalHullMaterial(const QString& hex);
std::shared_ptr<Material> sailCloth(const QString& hex);
// Repeats in both directions.
std::shared_ptr<Material> plankedWood(const QString& hex);

// Adds 31 nodes to `target`, in order: shell ("crafted-hull"), deck, stern cap, bow cap,
// three trim bands, then for side −z and then +z two rails and ten posts. The hull runs
// along x from −length/2 to length/2 + 1.
void craftedHull(SceneNode& target, double length, double width, double deck, double keel, double stern,
                 const QString& color, const QString& trim, std::shared_ptr<Material> hullMaterial = nullptr,
                 std::shared_ptr<Material> trimMaterial = nullptr);
// A billowed sail in its node's x–y plane, belly toward +z, with seams and bolt ropes;
// the node is placed at (x, y, 0), added to `parent` and tagged as a sail.
SceneNode* craftedSail(SceneNode& parent, double x, double y, double width, double height,
                       std::shared_ptr<Material> material, double bulge);
// A six-sided tube through the points; nothing for fewer than two. Casts a shadow only
// above radius 0.09.
void cable(SceneNode& parent, const QList<QVector3D>& points, double radius,
           std::shared_ptr<Material> material);
// A cylinder of 8 segments between the points, casting no shadow; nothing when they are
// 0.0001 or less apart.
void rod(SceneNode& parent, const QVector3D& from, const QVector3D& to, double radius,
         std::shared_ptr<Material> material);

// For each x, a brass rim, the glass (in `material`) and a glint; windows on the −z side
// (z < 0) face −z.
void portholes(SceneNode& parent, const QList<double>& xs, double y, double z, double radius,
               std::shared_ptr<Material> material);
// Posts about `spacing` apart (at least 1) from fromX to toX, and two rails; nothing unless
// fromX < toX.
void railing(SceneNode& parent, double fromX, double toX, double y, double z, double spacing,
             std::shared_ptr<Material> material);
// A translucent puff of radius 1.15, tagged as smoke.
void classicSmoke(SceneNode& parent, double x, double y, double z);
// Each vertex's sum of the (area-weighted) normals of the triangles using it, not normalised.
QList<QVector3D> faceNormalSums(const QList<QVector3D>& vertices, const QList<quint32>& indices);
// Area-weighted vertex normals; an unused vertex gets (0, 0, 1). No material.
std::shared_ptr<Geometry> smoothMesh(const QList<QVector3D>& vertices, const QList<QVector2D>& uvs,
                                     const QList<quint32>& indices);
struct SmallBoatStation {
    double x;
    double top;
    double bottom;
    double halfBeam;
};
// Shell, deck and the two end caps (four nodes); nothing for fewer than two stations.
void smallBoatHull(SceneNode& parent, const QList<SmallBoatStation>& stations, std::shared_ptr<Material> hull,
                   std::shared_ptr<Material> deck);
// A fore-and-aft sail hanging from (mastX, top), tagged as a sail, with edge ropes and reef
// ties added beside it so they hold still.
void yachtSail(SceneNode& parent, double mastX, double top, double width, double height,
               std::shared_ptr<Material> cloth, double z);

// Painted once per process and shared.
const QImage& pirateFlag();
const QImage& skullSail();
// White cloth with holes and a ragged foot cut fully transparent.
const QImage& tornSail();

// The picture caches, visible for tests.
namespace ShipPictureCaches {

// Wood, steel and cloth pictures: 32 entries and 16 MiB at most, least recently used
// leaving first.
inline constexpr int detailCountLimit = 32;
inline constexpr qint64 detailCostLimit = 16 * 1024 * 1024;
// Planks: 32 entries; a new colour past that evicts the smallest key.
inline constexpr int plankCountLimit = 32;

QStringList detailKeys();
QStringList plankKeys();
void clear();

} // namespace ShipPictureCaches

} // namespace tallix::PaperweightShipFactory
