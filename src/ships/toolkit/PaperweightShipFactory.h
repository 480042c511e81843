#pragma once
// Turns a ship kind into a freshly built model: the kind's builder makes the tree in its
// own units (+x bow, +y up, sides at ±z), then the root is named after the kind and scaled
// uniformly so every ship, pitched by up to ±0.35 rad about z, fits one display box.
// Deterministic; runs on the render thread, which owns the builders' picture caches.
#include "core/paperweights/PaperweightShipKind.h"
#include "scene/SceneNode.h"

#include <memory>

namespace tallix::PaperweightShipFactory {

// A new tree on every call, attached to nothing.
std::unique_ptr<SceneNode> make(PaperweightShipKind kind);
// The uniform scale that fits the root's descendants (not the root's own geometry or
// transform) into the display box; exact over the pitch range, not sampled.
double fittedFleetScale(const SceneNode& root);

} // namespace tallix::PaperweightShipFactory
