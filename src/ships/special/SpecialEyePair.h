#pragma once
// The round cartoon eyes of the special vessels' heads: a white ball with a dark pupil set
// into its bow-facing side, one on each side of the head.
#include "scene/SceneNode.h"

namespace tallix::PaperweightShipFactory {

// For each side s (−z first): an eye white of `radius` (`whiteSegments` around) at
// (x, y, z·s), then a pupil of 0.47·radius (12 around) at (x + 0.65·radius, y, z·s); each
// ball in its own paint. Four nodes added to `node`, in that order.
void specialEyePair(SceneNode& node, double x, double y, double z, double radius, int whiteSegments);

} // namespace tallix::PaperweightShipFactory
