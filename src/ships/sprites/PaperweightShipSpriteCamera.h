#pragma once
// The fixed camera of every ship sprite: orthographic, a little to the bow side, 3 units
// out along +z, tilted down so the model's origin (the waterline) lands mid-width at
// 0.711639549436796 of the height. Creases take a little ambient occlusion.
#include "scene/SceneNode.h"

#include <memory>

namespace tallix::PaperweightShipSpriteCamera {

std::unique_ptr<SceneNode> make();

} // namespace tallix::PaperweightShipSpriteCamera
