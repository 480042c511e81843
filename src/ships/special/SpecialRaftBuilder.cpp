// Blackbeard's log raft: five round logs lashed by two rope loops and two beams, two crates,
// and one mast with the three-skull sail and a small flag.
#include "ships/special/SpecialPictures.h"
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialRaft() {
    constexpr float quarter = std::numbers::pi_v<float> / 2;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto logWood = plankedWood(QStringLiteral("#9A6A3C"));
    const auto darkWood = paint(QStringLiteral("#59412F"), 0.55);

    for (int k = 0; k < 5; ++k) {
        const auto z = float(-6 + 3 * k);
        SceneNode* log = r.addChild(std::make_unique<SceneNode>());
        log->setPosition({0, 0, z});
        specialRoundHull(*log, {{-15, 1.1}, {-11, 1.55}, {-2, 1.7}, {8, 1.55}, {14.7, 1.25}}, -0.2, logWood,
                         plankedWood(QStringLiteral("#82552F")), 1);
        for (const float e : {-14.6f, 14.6f}) {
            // Each cap faces out of its own end: the single-sided paint would hide one facing
            // into the log.
            placedPart(r, modernDisc(1.25, 12), paint(QStringLiteral("#CB9C61"), 0.55), {e, -0.2f, z},
                       {0, e > 0 ? quarter : -quarter, 0});
            placedPart(r, modernTorus(0.75, 0.045, 20, 6), darkWood,
                       {e > 0 ? e + 0.03f : e - 0.03f, -0.2f, z}, {0, quarter, 0});
        }
    }
    for (const float x : {-9.0f, 8.0f})
        placedPart(r, boxPart(1, 0.8, 16), darkWood, {x, 1.4f, 0});
    for (const float x : {-9.0f, 8.0f}) {
        QList<QVector3D> loop;
        for (int i = 0; i <= 24; ++i) {
            const double a = i * std::numbers::pi / 12;
            loop.append(QVector3D(x, float(1.95 * std::cos(a) - 0.1), float(7.85 * std::sin(a))));
        }
        specialTube(r, loop, QList<double>(25, 0.13), paint(QStringLiteral("#B29D70"), 0.55), 8);
    }
    placedPart(r, modernCone(0.42, 0.52, 20), darkWood, {0, 11.8f, 0});
    const auto cloth = pictureCloth(raftSkullPicture(), 0.88, QStringLiteral("#EEE3C8"));
    SceneNode* rig = specialRigNode(r, 0);
    craftedSail(*rig, 0, 13.5, 16, 10, cloth, 2.08);
    placedPart(*rig, boxPart(16.8, 0.4, 0.4), darkWood, {0, 18.5f, 0});
    for (const float m : {-1.0f, 1.0f}) {
        cable(*rig, {QVector3D(8 * m, 18.5f, 0), QVector3D(3 * m, 1.8f, 5 * m)}, 0.055,
              paint(QStringLiteral("#77634c"), 0.88));
    }
    PaperweightShipAnimation::tag(
        placedPart(r, GeometryBuilders::plane(4.5, 2.8), textured(pirateFlag(), 0.55), {2.2f, 22, 0}),
        PaperweightShipAnimation::Part::flag);
    for (const float s : {-1.0f, 1.0f}) {
        for (const float x : {-10.0f, 11.0f})
            cable(r, {QVector3D(0, 21.5f, 0), QVector3D(x, 1.8f, 6 * s)}, 0.065,
                  paint(QStringLiteral("#77634c"), 0.88));
    }
    for (const float z : {-4.0f, 4.0f})
        placedPart(r, boxPart(5, 3, 3), paint(QStringLiteral("#826647"), 0.55), {-8, 3.4f, z});
    return root;
}

} // namespace tallix::PaperweightShipBuilders
