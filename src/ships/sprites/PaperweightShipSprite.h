#pragma once
// One ship render request: the offscreen studio scene (the ship turned −10° about y, the
// studio picture at 0.55, the sprite camera, an ambient and three directional lights) drawn
// as a still or as a 20-frame strip whose frame k shows the ship posed at k × 0.2 s.
// Render thread only.
#include "core/paperweights/PaperweightShipKind.h"
#include "scene/SceneRenderer.h"

#include <QList>
#include <QSize>

#include <memory>

namespace tallix {

struct PaperweightShipScene {
    std::unique_ptr<SceneNode> root;
    SceneNode* ship = nullptr;
    SceneNode* camera = nullptr;
    SceneLighting lighting;
};

namespace PaperweightShipSprite {

inline constexpr int stripFrames = 20;
inline constexpr double frameSeconds = 0.2;

// The studio around a built ship.
PaperweightShipScene makeScene(std::unique_ptr<SceneNode> ship);
// Builds the kind with the factory and draws it; no images when drawing fails.
QList<QImage> render(SceneRenderer& renderer, PaperweightShipKind kind, const QSize& pixelSize,
                     bool animated);
// The same for a ship built elsewhere (fitted already).
QList<QImage> render(SceneRenderer& renderer, std::unique_ptr<SceneNode> ship, PaperweightShipKind kind,
                     const QSize& pixelSize, bool animated);

} // namespace PaperweightShipSprite

} // namespace tallix
