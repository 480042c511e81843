// Striker: a one-person catamaran on two round pontoons, one triangular sail, and a fire
// engine at the stern blowing a pulsing fireball.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialStriker() {
    using Part = PaperweightShipAnimation::Part;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto upper = paint(QStringLiteral("#477D69"), 0.55);
    for (const float z : {-3.0f, 3.0f}) {
        SceneNode* pontoon = r.addChild(std::make_unique<SceneNode>());
        pontoon->setPosition({0, 0, z});
        specialRoundHull(*pontoon, {{-13, 0.1}, {-10, 1.2}, {-3, 1.35}, {7, 1.2}, {13, 0.1}}, 0, upper,
                         paint(QStringLiteral("#355F50"), 0.55), 1);
    }
    placedPart(r, boxPart(13, 0.7, 6), plankedWood(QStringLiteral("#BB8751")), {0, 1.5f, 0});
    placedPart(r, boxPart(3, 1.5, 3, BoxChamfer::own(0.5)), paint(QStringLiteral("#8D6849"), 0.55),
               {-1, 2.5f, 0});
    for (const float x : {-5.5f, 4.5f})
        cable(r, {QVector3D(x, 1, -4.2f), QVector3D(x, 1, 4.2f)}, 0.18,
              paint(QStringLiteral("#A89467"), 0.88));
    placedPart(r, modernCone(0.4, 0.4, 13), paint(QStringLiteral("#534C42"), 0.55), {3, 8, 0});
    auto cloth = paint(QStringLiteral("#EEE2C1"), 0.55);
    cloth->doubleSided = true;
    PaperweightShipAnimation::tag(extrudedPart(r, path({{3.4, 13.8}, {3.4, 4}, {10, 4}}), 0, 0, cloth),
                                  Part::sail);
    for (const float x : {-7.0f, 10.0f})
        cable(r, {QVector3D(3, 14.5f, 0), QVector3D(x, 1.6f, 0)}, 0.055,
              paint(QStringLiteral("#77634c"), 0.88));
    placedPart(r, modernCone(1.4, 1.4, 0.3), paint(QStringLiteral("#68685A"), 0.55, 0.2), {-7, 3.7f, 0});
    placedPart(r, modernCone(1.2, 1.8, 3), paint(QStringLiteral("#605F56"), 0.55), {-7, 2.5f, 0},
               {0, 0, std::numbers::pi_v<float> / 2});
    SceneNode* fireball = placedPart(r, GeometryBuilders::sphere(1.3, 20),
                                     paint(QStringLiteral("#F29A37"), 0.55), {-10, 2.5f, 0});
    fireball->name = QStringLiteral("aft-fire-exhaust-facing-negative-x");
    fireball->setScale({2, 0.8f, 0.8f});
    PaperweightShipAnimation::tag(fireball, Part::pulse);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
