// The special hull with its stair and capstan, the pivot of a moving part and the stern screw.
#include "scene/GeometryBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <QPainterPath>

#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {} // namespace

void specialHull(SceneNode& node, const QString& color, double width, double length, const QString& rail) {
    craftedHull(node, length, width, specialDeck, -4, 8, color, rail);
    for (int i = 0; i < 4; ++i) {
        placedPart(node, boxPart(0.75, 0.35, 2.7), paint(QStringLiteral("#BC945E"), 0.55),
                   at(0.7 * i - 0.25 * length, 7.1 - 0.5 * i, -0.15 * width));
    }
    placedPart(node, modernCone(0.45, 0.45, 1.7), paint(QStringLiteral("#80674B"), 0.55),
               at(0.27 * length, 6, 0));
    placedPart(node, modernCone(0.85, 0.85, 0.5), paint(rail, 0.55, 0.15), at(0.27 * length, 6.8, 0));
}

SceneNode* specialMovingPart(SceneNode& node, qsizetype from, const QVector3D& pivot,
                             const std::optional<QString>& name) {
    QList<SceneNode*> gathered;
    const auto& children = node.children();
    for (size_t i = size_t(std::max<qsizetype>(from, 0)); i < children.size(); ++i)
        gathered.append(children[i].get());
    auto owned = std::make_unique<SceneNode>();
    if (name)
        owned->name = *name;
    owned->setPosition(pivot);
    for (SceneNode* child : gathered) {
        std::unique_ptr<SceneNode> moved = node.removeChild(child);
        moved->setPosition(moved->position() - pivot);
        owned->addChild(std::move(moved));
    }
    return node.addChild(std::move(owned));
}

void specialScrew(SceneNode& node, double x, double y, double radius, const QString& color) {
    const double r = radius;
    const auto metal = paint(color, 0.55, 0.45);
    auto pivot = std::make_unique<SceneNode>();
    pivot->name = QLatin1String(specialScrewName);
    pivot->setPosition(at(x, y, 0));
    placedPart(*pivot, GeometryBuilders::sphere(0.55, 20), metal, {})->setScale({1.5f, 1, 1});
    for (const double a : {0.0, 2.0943951023931953, 4.1887902047863905}) {
        SceneNode* holder = pivot->addChild(std::make_unique<SceneNode>());
        holder->setEulerAngles(at(a, 0, 0));
        // The root stays at (0, 0.2) whatever the span, so small screws keep a stout blade.
        QPainterPath outline;
        outline.moveTo(0, 0.2);
        outline.cubicTo(-0.2 * r, 0.6 * r, 0.1 * r, 1.08 * r, 0.42 * r, r);
        outline.cubicTo(0.9 * r, r, 0.82 * r, 0.6 * r, 0.48 * r, 0.45 * r);
        outline.closeSubpath();
        extrudedPart(*holder, outline, 0.18, 0.04, metal)
            ->setEulerAngles({0, std::numbers::pi_v<float> / 2, 0});
    }
    PaperweightShipAnimation::tag(node.addChild(std::move(pivot)), PaperweightShipAnimation::Part::propeller);
}

} // namespace tallix::PaperweightShipFactory
