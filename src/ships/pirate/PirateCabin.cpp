// The aft deckhouse and its arched roof, cartoon eyes, and the joint that gathers a moving
// part under a pivot.
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipFactory {

namespace {} // namespace

void pirateArchedRoof(SceneNode& node, double x, double y, double width, double depth, const QString& color) {
    QPainterPath arch;
    arch.moveTo(-width / 2 - 0.35, 0);
    arch.cubicTo(-width / 2, 2.8, width / 2, 2.8, width / 2 + 0.35, 0);
    arch.closeSubpath();
    SceneNode* roof = extrudedPart(node, arch, depth + 0.8, 0.16, paint(color, 0.55));
    roof->setPosition(QVector3D(float(x), float(y), roof->position().z()));
    for (const double s : {-1.0, 1.0}) {
        placedPart(node, boxPart(width + 1, 0.23, 0.2), paint(QStringLiteral("#d2ac6c"), 0.55),
                   at(x, y + 0.05, s * (depth / 2 + 0.42)));
    }
}

void pirateCabin(SceneNode& node, double x, double y, const QString& color, const QString& roof,
                 double width) {
    const double w = width;
    const auto wall = paint(color, 0.55);
    const auto trim = paint(QStringLiteral("#c19a60"), 0.55);
    const auto window = paint(QStringLiteral("#235267"), 0.22);
    placedPart(node, boxPart(w, 3.6, 7, BoxChamfer::own(0.25)), wall, at(x, y, 0));
    placedPart(node, boxPart(w + 0.5, 0.35, 7.5), trim, at(x, y - 1.65, 0));
    placedPart(node, boxPart(w + 0.5, 0.32, 7.5), trim, at(x, y + 1.65, 0));
    pirateArchedRoof(node, x, y + 1.85, w, 7.2, roof);
    for (const double s : {-1.0, 1.0}) {
        for (const double dx : {-0.28 * w, 0.0, 0.28 * w}) {
            placedPart(node, boxPart(1.25, 1.55, 0.17), trim, at(x + dx, y + 0.15, 3.57 * s));
            placedPart(node, boxPart(0.93, 1.23, 0.2), window, at(x + dx, y + 0.15, 3.67 * s));
            placedPart(node, boxPart(0.09, 1.23, 0.21), trim, at(x + dx, y + 0.15, 3.69 * s));
        }
        placedPart(node, boxPart(0.25, 3.4, 0.24), trim, at(x + 0.15 - w / 2, y, 3.63 * s));
        placedPart(node, boxPart(0.25, 3.4, 0.24), trim, at(x + w / 2 - 0.15, y, 3.63 * s));
    }
    placedPart(node, boxPart(0.18, 2.5, 1.35), paint(QStringLiteral("#765234"), 0.55),
               at(x + w / 2 + 0.07, y - 0.3, 0));
    for (const double z : {-2.0, 0.0, 2.0}) {
        placedPart(node, boxPart(0.18, 1.35, 1.25), trim, at(x - w / 2 - 0.08, y + 0.15, z));
        placedPart(node, boxPart(0.2, 1.03, 0.94), window, at(x - w / 2 - 0.14, y + 0.15, z));
    }
}

void pirateEyes(SceneNode& node, double x, double y, double z, bool large) {
    for (const double s : {-1.0, 1.0}) {
        const QVector3D turn(0, s < 0 ? std::numbers::pi_v<float> : 0, 0);
        placedPart(node, modernDisc(large ? 0.85 : 0.55, 12), paint(QStringLiteral("#fff9e8"), 0.55),
                   at(x, y, z * s), turn);
        placedPart(node, modernDisc(large ? 0.4 : 0.25, 10), paint(QStringLiteral("#182430"), 0.55),
                   at(x + 0.12, y, (z + 0.025) * s), turn);
    }
}

SceneNode* pirateJoint(SceneNode& parent, std::size_t since, const QVector3D& at) {
    auto pivot = std::make_unique<SceneNode>();
    pivot->setPosition(at);
    const std::size_t count = parent.children().size();
    for (std::size_t moved = since; moved < count; ++moved) {
        // Each removal shifts the rest down, so the next child to move is always at `since`.
        SceneNode* child = parent.children()[since].get();
        const QVector3D place = child->position();
        std::unique_ptr<SceneNode> owned = parent.removeChild(child);
        owned->setPosition(place - at);
        pivot->addChild(std::move(owned));
    }
    return parent.addChild(std::move(pivot));
}

} // namespace tallix::PaperweightShipFactory
