#pragma once
// The pieces the historic sailing ships share: the carved timber hull and its deck
// fittings, sail cloth on square, triangular and fan shapes, ratlines, the ghost look and
// the gallery window picture. Same rules as the ship toolkit: one thread, no locks, every
// material from the caller unless a piece says otherwise.
#include "ships/toolkit/ShipToolkit.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

namespace tallix::PaperweightShipFactory {

// Worked out in double; stored in float only when it becomes a vertex.
struct HistoricPoint {
    double x = 0;
    double y = 0;
    double z = 0;
    QVector3D toVector() const { return QVector3D(float(x), float(y), float(z)); }
};

struct TimberStation {
    double x;
    double deckY;
    double keelY;
    double halfBeam;
};

// Point k (0 … 16) of a station's section: 0 the +z deck edge, 8 the keel, 16 the −z edge.
HistoricPoint timberSectionPoint(const TimberStation& station, int k);
// A closed hull through the stations (stern first, at least two): sides, a flat deck strip
// and two end fans, one node at the origin added to `parent`.
SceneNode* shapedTimberHull(SceneNode& parent, const QList<TimberStation>& stations,
                            std::shared_ptr<Material> material);
// A band following the sheer on the side of z's sign (z = 0 counts as −z), its top at y.
void historicStrake(SceneNode& parent, double y, double z, std::shared_ptr<Material> material,
                    double thickness);
// One anchor on each side, at z = ±beam/2.
void anchors(SceneNode& parent, double x, double y, double beam, std::shared_ptr<Material> material);
void capstan(SceneNode& parent, double x, double y, std::shared_ptr<Material> material,
             std::shared_ptr<Material> rim);
// A tapered mast from deck to top with a fighting top at 58 % of its height, its rail and
// a collar at the deck.
void detailedMast(SceneNode& parent, double x, double deck, double top, std::shared_ptr<Material> material,
                  std::shared_ptr<Material> trim);

// s runs across the cloth (0 … 1), t up it (0 the foot, 1 the head or apex).
using HistoricClothShape = std::function<HistoricPoint(double s, double t)>;
// (rows + 1) × (columns + 1) vertices row by row, normals from the shape's differences. No
// material.
std::shared_ptr<Geometry> clothSurface(int rows, int columns, const HistoricClothShape& point);
// A square sail of the yard's width; a tattered foot rises in four ragged tongues.
HistoricPoint squareClothPoint(double width, double height, bool tattered, double s, double t);
// Foot from a (s = 0) to b, apex c, bellied towards +z from z.
HistoricPoint triangularClothPoint(QPointF a, QPointF b, QPointF c, double z, double s, double t);
// A battened junk sail, its s = 0 edge just aft of the mast, standing 0.7 to +z of it.
HistoricPoint fanClothPoint(double width, double bottom, double top, double s, double t);

// A square sail with yard, edge and foot ropes and reef points on a pivot named
// "classic-square-rig" at (x, y, 0.4), turned across the ship and swung by `brace`
// radians; the pivot is tagged as a sail and returned.
SceneNode* squareCourse(SceneNode& parent, double x, double y, double width, double height,
                        std::shared_ptr<Material> cloth, std::shared_ptr<Material> yard,
                        std::shared_ptr<Material> rope, double brace, bool tattered);
// A jib through the three (x, y) points, tagged as a sail.
SceneNode* triangularCloth(SceneNode& parent, QPointF a, QPointF b, QPointF c,
                           std::shared_ptr<Material> material, double z);
// A fan sail with eight battens, their sheets and edge ropes on an unnamed pivot at
// (x, 0, 0), tagged as a sail and returned.
SceneNode* fanCourse(SceneNode& parent, double x, double bottom, double top, double width,
                     std::shared_ptr<Material> cloth, std::shared_ptr<Material> batten,
                     std::shared_ptr<Material> rope);

// Shrouds and rungs on a clear 128 × 256 picture.
QImage ratlineTexture(const QString& hex);
// Painted once per process.
const QImage& timberRatlines();
const QImage& ghostRatlines();
// A new unlit, see-through material over the shared picture, writing no depth.
std::shared_ptr<Material> ratlineMaterial(bool ghost);

// Turns every material of the finished model translucent and faintly glowing, each once
// however many parts share it; adds and removes no node.
void makeHistoricGhostSpectral(SceneNode& root);
// The picture at 0.62 of its alpha; the picture itself when it cannot be redrawn.
QImage historicGhostMask(const QImage& image);

// Five stern windows on a 192 × 72 picture, the glass in the given colour.
QImage historicGalleryWindows(const QString& glassHex);

} // namespace tallix::PaperweightShipFactory
