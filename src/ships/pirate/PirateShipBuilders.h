#pragma once
// The pirate crews' ships, one builder each (two serve two kinds), all dispatched by
// `onePiecePirateShip`. Each returns a new unnamed root holding the whole model in the
// pirate toolkit's frame, its moving parts tagged.
#include "scene/SceneNode.h"

#include <memory>

namespace tallix::PaperweightShipBuilders {

std::unique_ptr<SceneNode> pirateMerry();
std::unique_ptr<SceneNode> pirateSunny();
std::unique_ptr<SceneNode> pirateJackson();
std::unique_ptr<SceneNode> pirateMoby();
std::unique_ptr<SceneNode> pirateRedForce();
std::unique_ptr<SceneNode> pirateXebec();
std::unique_ptr<SceneNode> pirateCircus(bool blaster);
std::unique_ptr<SceneNode> pirateSpadille();
std::unique_ptr<SceneNode> piratePunk();
std::unique_ptr<SceneNode> pirateMargherita();
std::unique_ptr<SceneNode> pirateDolph();
std::unique_ptr<SceneNode> pirateHind();
std::unique_ptr<SceneNode> pirateTune();
std::unique_ptr<SceneNode> pirateHanjomaru();
std::unique_ptr<SceneNode> pirateLuffy();
std::unique_ptr<SceneNode> pirateHorse();
std::unique_ptr<SceneNode> pirateMaria();
std::unique_ptr<SceneNode> pirateLongship(bool naglfar);
std::unique_ptr<SceneNode> pirateUsoland();
std::unique_ptr<SceneNode> pirateSabre();
std::unique_ptr<SceneNode> pirateShark();
std::unique_ptr<SceneNode> pirateFlamingo();

} // namespace tallix::PaperweightShipBuilders
