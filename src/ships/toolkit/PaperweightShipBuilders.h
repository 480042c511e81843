#pragma once
// The builders the factory dispatches to. Each returns a new, unnamed, unscaled root at the
// origin holding a complete model, its moving parts tagged (PaperweightShipAnimation::tag).
// Every kind has a builder of its own; the placeholder is only what a dispatcher returns
// for a kind outside its fleet.
#include "core/paperweights/PaperweightShipKind.h"
#include "scene/SceneNode.h"

#include <memory>

namespace tallix::PaperweightShipBuilders {

std::unique_ptr<SceneNode> sailboat();
std::unique_ptr<SceneNode> detailedLiner();
std::unique_ptr<SceneNode> detailedSubmarine();
std::unique_ptr<SceneNode> detailedOceanGalleon(bool ghost);
std::unique_ptr<SceneNode> detailedVictory();
std::unique_ptr<SceneNode> detailedTreasure();
std::unique_ptr<SceneNode> detailedCarrier();
std::unique_ptr<SceneNode> cartoonPirate();
std::unique_ptr<SceneNode> detailedViking();
std::unique_ptr<SceneNode> detailedSteamer();
std::unique_ptr<SceneNode> detailedTugboat();
// Only ever given their own kinds (the pirate crews' 24 and the special vessels' 23).
std::unique_ptr<SceneNode> onePiecePirateShip(PaperweightShipKind kind);
std::unique_ptr<SceneNode> onePieceSpecialShip(PaperweightShipKind kind);

// The stand-in model: a hull, a mast and a sail tagged as a sail.
std::unique_ptr<SceneNode> placeholderShip();

} // namespace tallix::PaperweightShipBuilders
