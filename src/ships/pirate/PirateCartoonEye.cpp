#include "ships/pirate/PirateCartoonEye.h"

#include "scene/GeometryBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipFactory {

SceneNode* pirateCartoonEye(SceneNode& parent, const QString& name, const QVector3D& position, double radius,
                            bool looksAft) {
    SceneNode* eye = parent.addChild(std::make_unique<SceneNode>());
    eye->name = name;
    eye->setPosition(position);
    modernPiece(*eye, GeometryBuilders::sphere(radius, 14), modernPaint(QStringLiteral("#fff8e2"), 0.55, 0),
                {})
        ->setScale({0.26f, 1.05f, 0.72f});
    const double pupilX = (looksAft ? -radius : radius) / 4;
    modernPiece(*eye, GeometryBuilders::sphere(radius / 2, 14),
                modernPaint(QStringLiteral("#20272b"), 0.55, 0), {float(pupilX), 0, 0})
        ->setScale({0.35f, 1.1f, 0.72f});
    return eye;
}

void pirateCartoonEyes(SceneNode& parent, const QString& prefix, const QVector3D& position, double radius,
                       bool looksAft) {
    for (const float s : {-1.0f, 1.0f}) {
        const QString name = prefix + (s < 0 ? QStringLiteral("-left") : QStringLiteral("-right"));
        pirateCartoonEye(parent, name, {position.x(), position.y(), position.z() * s}, radius, looksAft);
    }
}

} // namespace tallix::PaperweightShipFactory
