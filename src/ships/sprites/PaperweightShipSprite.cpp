#include "ships/sprites/PaperweightShipSprite.h"

#include "ships/sprites/PaperweightSceneAssets.h"
#include "ships/sprites/PaperweightShipSpriteCamera.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipFactory.h"

#include <optional>

namespace tallix::PaperweightShipSprite {

PaperweightShipScene makeScene(std::unique_ptr<SceneNode> ship) {
    PaperweightShipScene scene;
    scene.root = std::make_unique<SceneNode>();
    const QVector3D angles = ship->eulerAngles();
    ship->setEulerAngles(QVector3D(angles.x(), -0.17453292519943295f, angles.z()));
    scene.ship = scene.root->addChild(std::move(ship));
    scene.lighting.environment = PaperweightSceneAssets::environmentTexture();
    scene.lighting.environmentIntensity = 0.55;
    scene.camera = scene.root->addChild(PaperweightShipSpriteCamera::make());
    struct Lamp {
        Light::Type type;
        double intensity;
        QColor color;
        QVector3D angles;
    };
    const Lamp lamps[] = {
        {Light::Type::ambient, 330, QColor::fromRgbF(0.91f, 0.95f, 1.0f), {0, 0, 0}},
        {Light::Type::directional,
         900,
         QColor::fromRgbF(1.0f, 0.96f, 0.88f),
         {-0.7853981633974483f, -0.6283185307179586f, 0}},
        {Light::Type::directional,
         340,
         QColor::fromRgbF(0.77f, 0.88f, 1.0f),
         {-0.3490658503988659f, 1.0471975511965976f, 0}},
        {Light::Type::directional,
         520,
         QColor::fromRgbF(0.88f, 0.95f, 1.0f),
         {-1.0471975511965976f, 2.827433388230814f, 0}},
    };
    for (const Lamp& lamp : lamps) {
        auto node = std::make_unique<SceneNode>();
        node->light = Light{lamp.type, lamp.intensity, lamp.color};
        node->setEulerAngles(lamp.angles);
        scene.root->addChild(std::move(node));
    }
    return scene;
}

QList<QImage> render(SceneRenderer& renderer, PaperweightShipKind kind, const QSize& pixelSize,
                     bool animated) {
    return render(renderer, PaperweightShipFactory::make(kind), kind, pixelSize, animated);
}

QList<QImage> render(SceneRenderer& renderer, std::unique_ptr<SceneNode> ship, PaperweightShipKind kind,
                     const QSize& pixelSize, bool animated) {
    PaperweightShipScene scene = makeScene(std::move(ship));
    // A still shows the ship exactly as built; frame 0 of a strip is posed at time 0.
    std::optional<PaperweightShipAnimation> animation;
    if (animated)
        animation.emplace(*scene.ship, kind);
    return renderer.renderFrames(*scene.root, *scene.camera, scene.lighting, pixelSize,
                                 animated ? stripFrames : 1, [&](int k) {
                                     if (animation)
                                         animation->apply(k * frameSeconds);
                                 });
}

} // namespace tallix::PaperweightShipSprite
