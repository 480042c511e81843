#pragma once
// The special vessels, one builder each (two serve two kinds), all dispatched by
// `onePieceSpecialShip`. Each returns a new unnamed root holding the whole model on the
// special toolkit's hull frame (deck at y = 5), its moving parts tagged.
#include "scene/SceneNode.h"

#include <memory>

namespace tallix::PaperweightShipBuilders {

std::unique_ptr<SceneNode> specialMiniMerry();
std::unique_ptr<SceneNode> specialCoffin();
std::unique_ptr<SceneNode> specialDutchman();
// The shark-dressed submarine, or with `shark` false the yellow polar one.
std::unique_ptr<SceneNode> specialSubmarine(bool shark);
std::unique_ptr<SceneNode> specialLoveDuck();
std::unique_ptr<SceneNode> specialBezanBlack();
std::unique_ptr<SceneNode> specialPerfumeYuda();
std::unique_ptr<SceneNode> specialBaratie();
std::unique_ptr<SceneNode> specialSexyFoxy();
std::unique_ptr<SceneNode> specialMammoth();
std::unique_ptr<SceneNode> specialSnapperHead();
std::unique_ptr<SceneNode> specialWindGranma();
std::unique_ptr<SceneNode> specialGerma();
std::unique_ptr<SceneNode> specialQueenMama();
std::unique_ptr<SceneNode> specialNostraCastello();
std::unique_ptr<SceneNode> specialThrillerBark();
std::unique_ptr<SceneNode> specialArkMaxim();
std::unique_ptr<SceneNode> specialNoah();
std::unique_ptr<SceneNode> specialStriker();
// Garp's warship with its dog's-head figurehead, or with `garp` false the plain Marine one.
std::unique_ptr<SceneNode> specialMarine(bool garp);
std::unique_ptr<SceneNode> specialRaft();

} // namespace tallix::PaperweightShipBuilders
