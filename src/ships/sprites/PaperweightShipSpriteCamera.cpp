#include "ships/sprites/PaperweightShipSpriteCamera.h"

#include <cmath>

namespace tallix::PaperweightShipSpriteCamera {

std::unique_ptr<SceneNode> make() {
    auto node = std::make_unique<SceneNode>();
    Camera camera;
    camera.orthographic = true;
    camera.orthographicScale = 0.4812159090909091;
    camera.wantsHDR = true;
    camera.exposureOffset = -0.2;
    camera.screenSpaceAmbientOcclusionIntensity = 0.55;
    camera.screenSpaceAmbientOcclusionRadius = 0.035;
    camera.screenSpaceAmbientOcclusionBias = 0.003;
    node->camera = camera;
    const double d = std::hypot(0.48, 3.0);
    const double c = d / std::hypot(d, 0.27);
    node->setPosition(QVector3D(0.48f, float(0.27 + 0.20368863636363635 / c), 3.0f));
    node->setEulerAngles(QVector3D(float(-std::atan2(0.27, d)), 0.15865526218640139f, 0));
    return node;
}

} // namespace tallix::PaperweightShipSpriteCamera
