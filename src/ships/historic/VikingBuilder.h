#pragma once
// The Viking longship's own pieces, visible for its tests.
#include "ships/toolkit/ShipToolkit.h"

namespace tallix::PaperweightShipFactory {

// Red and cream sail stripes with their seams; painted once per process.
const QImage& vikingCanvas();
// A round shield face, coloured by index mod 4 (red, yellow, blue, green). Index ≥ 0.
QImage vikingShield(int index);
// The carved post at the bow (a dragon's head) or at the stern (a curl).
void dragonStem(SceneNode& parent, bool bow, std::shared_ptr<Material> material,
                std::shared_ptr<Material> trim);

} // namespace tallix::PaperweightShipFactory
