#pragma once
// What the pirate crews' builders lay their ships from: the planked hull with its deck
// furniture, a painted belt, portholes, the painted square-sail canvas and its emblems, the
// rig, the aft cabin and its arched roof, cartoon eyes, the joint that gathers a moving
// part under a pivot, and the guns. Every hull here has deck 4 and keel −4.
#include "ships/toolkit/ShipHullSurface.h"
#include "ships/toolkit/ShipParts.h"
#include "ships/toolkit/ShipToolkit.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVector3D>

#include <cstddef>
#include <optional>

namespace tallix::PaperweightShipFactory {

enum class PirateEmblem {
    plainSkull,             // skull over crossed bones
    strawHatSkull,          // wearing a straw hat
    inkCrescentSkull,       // a dark crescent under the jaw
    boneCrescentSkull,      // a bone-white crescent under the jaw
    clawMarkSkull,          // three red slashes
    threeSkulls,            // three skulls over crossed bones
    clownSkull,             // red ball nose, blue paint beside the eyes
    bandanaSkull,           // red headband, ringed eyes
    jewelryMargheritaSkull, // as plainSkull
    stripedSkull,           // three thin dark lines across
    crossedBones,           // the bones alone
    hookedSkull,            // a dark hook on each side
    hanjomaruSkull,         // as plainSkull
    slashedSmiley,          // gold smiling face with a red slash
    dreadnaughtSabreSkull,  // as plainSkull
    sharkSuperbSkull,       // as plainSkull
    hornedSkull,            // two bone-white horns
    spade,                  // dark spade with a stem
};
inline constexpr int pirateEmblemCount = 18;

// The plank hull (deck 4, keel −4) and its 37 fittings: four stern steps, the hatch and its
// four slats, two capped posts and four portholes a side. 68 nodes.
void pirateHull(SceneNode& node, const QString& color, const QString& trim, double length, double width,
                double stern);
// A band of planks along both sides between two side fractions, 0.045 outside the shell:
// two meshes, side −z first.
void pirateBelt(SceneNode& node, double length, double width, double stern, double lower, double upper,
                const QString& color);
// Glass, brass rim and a pale glint; at z < 0 it faces −z. Three nodes.
void piratePorthole(SceneNode& node, double x, double y, double z, double radius);

// A 256 × 224 sail picture: the cloth, optional stripes, seams, a border and an optional
// emblem in the middle. Null only when the picture cannot be allocated.
QImage pirateCanvas(const QString& cloth, const std::optional<QString>& stripe,
                    std::optional<PirateEmblem> emblem);

// The sail cloth wrapped around a canvas; a null canvas leaves the plain cloth colour. Other
// canvas-covered parts (a tent) lie less rough than a sail.
std::shared_ptr<Material> pirateSailMaterial(const QImage& canvas, const QString& cloth,
                                             double roughness = 0.82);

struct PirateMast {
    double x;
    double height;
};
// Masts with `rows` square sails each ("pirate-square-rig-<mast>-<row>", each with its
// "pirate-square-yard"), crow's nests, shrouds and ratlines, stays (the first mast's to the
// stern, each later one's to the foot of the mast before it), a forestay from the last
// mast, and a flag tagged as a flag on every masthead. Only the middle mast's lowest sail
// shows the emblem (the straw-hat skull whenever `strawHat`). An empty list adds nothing.
void pirateRig(SceneNode& node, const QList<PirateMast>& masts, const QString& cloth,
               const std::optional<QString>& stripe, bool strawHat, int rows,
               std::optional<PirateEmblem> emblem, std::optional<double> span);

// The aft deckhouse, `width` along x and 7 across, door forward: 35 nodes.
void pirateCabin(SceneNode& node, double x, double y, const QString& color, const QString& roof,
                 double width);
// The arch and its two end bars: 3 nodes.
void pirateArchedRoof(SceneNode& node, double x, double y, double width, double depth, const QString& color);
// White and pupil on side −z, then on side +z.
void pirateEyes(SceneNode& node, double x, double y, double z, bool large);
// Moves the parent's children from `since` on, in order, under a new unnamed pivot at `at`,
// each keeping its place, and adds the pivot as the parent's last child (empty when nothing
// follows `since`). The caller tags the pivot.
SceneNode* pirateJoint(SceneNode& parent, std::size_t since, const QVector3D& at);

// `count` guns a side spread over the middle of the hull laid with the same length, width
// and stern, six nodes each, side −z first; y = 2.5 seats the ports at side fraction 0.8.
void pirateCannons(SceneNode& node, int count, double y, double length, double width, double stern,
                   const QString& portTrim);

} // namespace tallix::PaperweightShipFactory
