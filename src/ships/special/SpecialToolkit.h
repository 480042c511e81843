#pragma once
// What the special vessels are laid from: the planked hull with its stair and capstan (deck
// at y = 5), the pivot that gathers a moving part, the stern screw, the round body, the
// ringed portholes, the swept tube, the castle turret, the square-rigged mast and the deck
// railing. Each adds its nodes to the node it is given, in a fixed order that the builders
// and their tests rely on.
#include "ships/toolkit/ShipParts.h"
#include "ships/toolkit/ShipToolkit.h"

#include <QList>
#include <QString>
#include <QVector3D>

#include <memory>
#include <optional>

namespace tallix::PaperweightShipFactory {

// The deck height of every special hull; masts, cabins and fittings stand on it.
inline constexpr double specialDeck = 5;
// A quarter turn less 0.35 about y: the rig node's yard lies 0.35 off the beam.
inline constexpr double specialRigTurn = 1.2207963267948965;
inline constexpr auto specialRigName = "special-square-rig";
inline constexpr auto specialScrewName = "aft-propeller-axis-x";

// `craftedHull` (deck 5, keel −4, stern 8), then exactly six parts: four stair steps
// descending toward the bow from (−0.25·length, 7.1, −0.15·width), the capstan drum and its
// cap at x = 0.27·length.
void specialHull(SceneNode& node, const QString& color, double width, double length, const QString& rail);

// Moves every child of `node` from index `from` on under a new pivot at `pivot`, keeping
// each in its place and order, then adds the pivot as `node`'s last child and returns it
// (empty when nothing was added since `from`).
SceneNode* specialMovingPart(SceneNode& node, qsizetype from, const QVector3D& pivot,
                             const std::optional<QString>& name = std::nullopt);

// A hub and three blades under one pivot at (x, y, 0), named and tagged as a propeller.
void specialScrew(SceneNode& node, double x, double y, double radius, const QString& color);

struct SpecialSection {
    double x;
    double radius;
};
// A body of revolution about the line y = `y` along x, through sections ordered by x: the
// upper half (in `upper`) and then the lower half (in `lower`), 19 vertices per section
// each, scaled across the ship by `depthScale`. Both halves are added even for no sections.
void specialRoundHull(SceneNode& node, const QList<SpecialSection>& sections, double y,
                      std::shared_ptr<Material> upper, std::shared_ptr<Material> lower, double depthScale);

// Per side (−z first), per x: a gold rim at z·s and a pane of `color` 0.05 further out,
// both facing outward.
void specialPortholes(SceneNode& node, const QList<double>& xs, double y, double z, const QString& color);

// An open tube through the points with one radius each and `sides` segments around, each
// ring framed on its own. Sets `surface` double-sided: every part sharing that material
// shows both faces. Nothing for fewer than two points or a radius list of another length.
void specialTube(SceneNode& node, const QList<QVector3D>& points, const QList<double>& radii,
                 std::shared_ptr<Material> surface, int sides);

// A tapered round wall of `height` and foot `radius` standing on (x, y, z), three bands, a
// conical roof with a spire, and a window on each side.
void specialTurret(SceneNode& node, double x, double y, double z, double height, double radius,
                   std::shared_ptr<Material> wall, std::shared_ptr<Material> roof);

// An empty "special-square-rig" node at (x, 0, 0), turned by `specialRigTurn` about y and
// added to `node`: the yard, sail and braces of one mast go inside it.
SceneNode* specialRigNode(SceneNode& node, double x);
// A mast of `height` on the deck at x with its top, a "special-square-rig" node holding the
// sail (tagged), the yard and the braces, the masthead flag (tagged) and four shrouds.
void specialRig(SceneNode& node, double x, double height, const QString& sailColor, double width);

// For each side (−z first): a rail box of `length` at (x, deckY + 1.55, ±halfBreadth), then
// posts (radius 0.09, height 1.4) at (x + p, deckY + 0.8, ±halfBreadth) for each offset p.
// deckY is the centre height of the deck box the railing stands on.
void specialRailing(SceneNode& node, double x, double deckY, double halfBreadth, double length,
                    const QList<double>& posts, std::shared_ptr<Material> paint);
// Posts every 1.5 from −length/2 through length/2 (the end only where a step lands on it).
void specialRailing(SceneNode& node, double x, double deckY, double halfBreadth, double length,
                    std::shared_ptr<Material> paint);

} // namespace tallix::PaperweightShipFactory
