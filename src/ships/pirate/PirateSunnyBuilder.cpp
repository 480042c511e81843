// The lion-headed brig: lawn deck, raised rear deck, red lookout, side medallions and a
// lion's head that nods as one piece.
#include "ships/pirate/PirateCartoonEye.h"
#include "ships/pirate/PirateFigureParts.h"
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

const float sunnySides[] = {-1, 1};

QPainterPath maneStar() {
    QList<QPointF> points;
    for (int i = 0; i < 32; ++i) {
        const double a = i / 32.0 * 2 * std::numbers::pi;
        const double r = i % 2 == 0 ? 3.65 : 2.75;
        points.append({r * std::cos(a), r * std::sin(a)});
    }
    return path(points);
}

void lionHead(SceneNode& head) {
    const QVector3D facingBow(0, piFloat / 2, 0);
    SceneNode* mane = extrudedPart(head, maneStar(), 1.15, 0.22, paint("#dc8d29", 0.55));
    mane->setPosition({-0.575f, 0, 0});
    mane->setEulerAngles(facingBow);
    mane->name = QStringLiteral("sunny-mane");
    placedPart(head, GeometryBuilders::sphere(2.6, 28), paint("#f6d16a", 0.55), {1, 0.1f, 0}, {},
               QVector3D(0.52f, 1, 1))
        ->name = QStringLiteral("sunny-face");
    placedPart(head, GeometryBuilders::sphere(0.85, 20), paint("#f6dda0", 0.55), {2.33f, -0.3f, 0}, {},
               QVector3D(0.8f, 0.78f, 1.25f))
        ->name = QStringLiteral("sunny-muzzle");
    for (const float s : sunnySides)
        placedPart(head, GeometryBuilders::sphere(0.6, 14), paint("#f6dda0", 0.55), {2.42f, -0.3f, 0.54f * s},
                   {}, QVector3D(0.72f, 0.75f, 0.93f));
    placedPart(head, GeometryBuilders::sphere(0.43, 14), paint("#71502d", 0.55), {3.15f, -0.03f, 0}, {},
               QVector3D(0.67f, 0.58f, 1.08f))
        ->name = QStringLiteral("sunny-nose");
    pirateCartoonEyes(head, QStringLiteral("sunny-eye"), {2.21f, 0.86f, 1.02f}, 0.47);
    SceneNode* mouth = extrudedPart(head,
                                    path({{-1.02, -0.7},
                                          {-0.52, -0.95},
                                          {0, -1.03},
                                          {0.52, -0.95},
                                          {1.02, -0.7},
                                          {0.64, -1.43},
                                          {0, -1.6},
                                          {-0.64, -1.43}}),
                                    0.08, 0.03, paint("#886334", 0.55));
    mouth->setPosition({2.26f, 0, 0});
    mouth->setEulerAngles(facingBow);
    mouth->name = QStringLiteral("sunny-mouth");
    SceneNode* inner = extrudedPart(
        head, path({{-0.7, -1.03}, {0, -1.17}, {0.7, -1.03}, {0.42, -1.36}, {0, -1.43}, {-0.42, -1.36}}),
        0.09, 0.02, paint("#fff1cd", 0.55));
    inner->setPosition({2.315f, 0, 0});
    inner->setEulerAngles(facingBow);
}

} // namespace

std::unique_ptr<SceneNode> pirateSunny() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#6f422b", "#efdfb5", 29, 12, 9);
    pirateBelt(r, 29, 12, 9, 0.78, 1, "#ad3c2c");
    pirateRig(r, {{2, 20}, {-9, 13}}, "#f5ead5", std::nullopt, true, 2, PirateEmblem::plainSkull,
              std::nullopt);
    placedPart(r, boxPart(12, 0.5, 8.5), paint("#66954a", 0.55), {-5, 7.5f, 0});
    pirateCabin(r, -10, 8.5, "#f0e1b8", "#d65c35", 6);
    placedPart(r, boxPart(7.2, 0.45, 8.4), paint("#f0dfb9", 0.55), {-10, 11, 0});
    for (const float s : sunnySides) {
        placedPart(r, boxPart(7.5, 0.35, 0.3), paint("#b43b2e", 0.55), {-10, 12, 4.1f * s});
        for (const float x : {-13.0f, -11.5f, -10.0f, -8.5f, -7.0f})
            placedPart(r, boxPart(0.18, 1, 0.18), paint("#eee3c5", 0.55), {x, 11.5f, 4.1f * s});
    }
    placedPart(r, modernCone(1.55, 1.4, 1.5), paint("#c44831", 0.55), {2, 20.6f, 0});
    placedPart(r, modernCone(1.63, 1.63, 0.24), paint("#efc34d", 0.55), {2, 21.4f, 0});

    // The assembly is its own pivot: it is tagged where it stands, with no joint.
    SceneNode* lion = r.addChild(std::make_unique<SceneNode>());
    lion->name = QStringLiteral("sunny-lion-assembly");
    lion->setPosition({15.8f, 7.2f, 0});
    lionHead(*lion);
    PaperweightShipAnimation::tag(lion, PaperweightShipAnimation::Part::figurehead);

    struct Tree {
        float x, z;
    };
    for (const Tree tree : {Tree{-9, -2.4f}, Tree{-5.4f, -2.9f}, Tree{-2.3f, -2.4f}}) {
        placedPart(r, modernCone(0.16, 0.28, 1.8), paint("#7b5938", 0.55), {tree.x, 9, tree.z});
        placedPart(r, GeometryBuilders::sphere(1.15, 20), paint("#48813d", 0.55), {tree.x, 10.4f, tree.z}, {},
                   QVector3D(1, 1, 1));
        for (const float dz : {-0.65f, 0.65f})
            placedPart(r, GeometryBuilders::sphere(0.3, 12), paint("#e5a335", 0.55),
                       {tree.x + 0.4f, 10.6f, tree.z + dz});
    }
    for (const float s : sunnySides) {
        placedPart(r, modernDisc(2.7, 32), paint("#26282a", 0.55), {-4, 1.4f, 5.5f * s}, pirateOutward(s));
        placedPart(r, modernTorus(2.65, 0.24, 32, 8), paint("#dfb54a", 0.55), {-4, 1.4f, 5.55f * s});
        placedPart(r, modernDisc(2.15, 28), paint("#b6432e", 0.55), {-4, 1.4f, 5.61f * s}, pirateOutward(s));
        placedPart(r, boxPart(0.55, 3.7, 0.15), paint("#e5bb4d", 0.55), {-4, 1.4f, 5.66f * s});
        placedPart(r, boxPart(3.7, 0.55, 0.15), paint("#e5bb4d", 0.55), {-4, 1.4f, 5.67f * s});
        // The bow narrows: the foremost porthole comes in to 4.4.
        for (const double x : {2.0, 6.0, 9.0})
            piratePorthole(r, x, 4, (x > 6 ? 4.4 : 5.5) * s, 0.55);
    }
    placedPart(r, modernTorus(2.25, 0.3, 28, 8), paint("#d4b47c", 0.55), {-14.3f, 3, 0}, {0, piFloat / 2, 0});
    placedPart(r, modernDisc(1.85, 24), paint("#29333b", 0.55), {-14.35f, 3, 0}, {0, -piFloat / 2, 0});
    return root;
}

} // namespace tallix::PaperweightShipBuilders
