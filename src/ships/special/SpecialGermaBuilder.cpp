// The Germa snail ship: a giant sea snail carrying a walled deck with a castle, four
// turrets and two masts under sails marked "66"; the snail's head sways at the bow.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {} // namespace

std::unique_ptr<SceneNode> specialGerma() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto castle = paint(QStringLiteral("#DDD4B9"), 0.55);
    const auto shell = paint(QStringLiteral("#4D6975"), 0.55);
    const auto body = paint(QStringLiteral("#A5AD8B"), 0.55);

    placedPart(r, GeometryBuilders::sphere(9, 32), body, {1, 0.5f, 0}, {}, QVector3D(1.65f, 0.6f, 0.85f));
    placedPart(r, GeometryBuilders::sphere(7, 32), shell, {-4, 5, 0}, {}, QVector3D(1.4f, 1, 1.15f));
    for (const double s : {-1.0, 1.0}) {
        // Two and a quarter turns outward from the shell's centre.
        QList<QVector3D> spiral;
        for (int i = 0; i <= 60; ++i) {
            const double t = i / 60.0;
            const double radius = 0.4 + 5.6 * t;
            const double a = 4.5 * std::numbers::pi * t;
            spiral.append(at(radius * std::cos(a) - 4, radius * std::sin(a) + 5, s * (8.1 - 0.45 * t)));
        }
        specialTube(r, spiral, QList<double>(61, 0.4), paint(QStringLiteral("#C9C3A8"), 0.55), 10);
        specialTube(r,
                    {at(-12, -1, 4.5 * s), at(-5, -2.9, 7.4 * s), at(6, -2.2, 6.7 * s), at(14, 0.4, 3.4 * s)},
                    {0.55, 0.65, 0.6, 0.2}, paint(QStringLiteral("#88936F"), 0.55), 18);
    }
    placedPart(r, boxPart(17, 0.45, 13.3), castle, {-4, 9, 0});
    specialRailing(r, -4, 9, 13.3 * 0.5, 17, castle);
    placedPart(r, boxPart(14, 5, 11), castle, {-4, 11, 0});
    placedPart(r, boxPart(7, 4, 7), castle, {-4, 15.3f, 0});
    extrudedPart(r, path({{-8.5, 17.2}, {-4, 21}, {0.5, 17.2}}), 8, 0.25,
                 paint(QStringLiteral("#416A89"), 0.55));
    for (const double s : {-1.0, 1.0}) {
        for (const double x : {-9.0, -6.0, -3.0, 0.0}) {
            placedPart(r, boxPart(1, 1.8, 0.15), paint(QStringLiteral("#354959"), 0.55),
                       at(x, 11.5, 5.6 * s));
            placedPart(r, boxPart(1.2, 0.3, 0.3), paint(QStringLiteral("#AC9D77"), 0.55),
                       at(x, 10.4, 5.7 * s));
        }
    }
    for (const double x : {-10.0, 2.0}) {
        for (const double z : {-4.5, 4.5})
            specialTurret(r, x, 11, z, 6, 1.7, castle, paint(QStringLiteral("#416A89"), 0.55));
    }

    const qsizetype head = qsizetype(r.children().size());
    placedPart(r, GeometryBuilders::sphere(3.6, 32), paint(QStringLiteral("#A5AD8B"), 0.55), {13, 2.7f, 0},
               {}, QVector3D(1.3f, 0.8f, 1));
    for (const float z : {-2.0f, 2.0f}) {
        placedPart(r, modernCone(0.35, 0.5, 5), paint(QStringLiteral("#A5AD8B"), 0.55), {13, 7, z},
                   {0, 0, -0.1f});
        placedPart(r, GeometryBuilders::sphere(1.1, 20), castle, {13.3f, 9.5f, z});
        placedPart(r, GeometryBuilders::sphere(0.5, 12), paint(QStringLiteral("#202731"), 0.55),
                   {14.15f, 9.5f, z});
    }
    specialTube(r, {{15.8f, 2.3f, -1.8f}, {16.4f, 1.9f, 0}, {15.8f, 2.3f, 1.8f}}, {0.15, 0.17, 0.15},
                paint(QStringLiteral("#68775D"), 0.55), 14);
    PaperweightShipAnimation::tag(
        specialMovingPart(r, head, {10, 3, 0}, QStringLiteral("bow-snail-head-facing-positive-x")),
        PaperweightShipAnimation::Part::serpent);

    for (const double x : {-8.0, 0.0}) {
        placedPart(r, modernCone(0.42, 0.52, 14), paint(QStringLiteral("#252C37"), 0.55), at(x, 20, 0));
        SceneNode* rig = specialRigNode(r, x);
        placedPart(*rig, boxPart(7.2, 0.35, 0.35), paint(QStringLiteral("#252C37"), 0.55), {0, 25.5f, 0});
        auto cloth = paint(QStringLiteral("#272D37"), 0.55);
        cloth->doubleSided = true;
        SceneNode* sail = craftedSail(*rig, 0, 22.5, 6.5, 6, cloth, 0.845);
        // Renaming drops the sail's marker; tagging again puts one back.
        sail->name = QStringLiteral("germa-numbered-sail");
        PaperweightShipAnimation::tag(sail, PaperweightShipAnimation::Part::sail);
        for (const double a : {-1.2, 1.2}) {
            for (const double b : {-1.0, 1.0}) {
                placedPart(*sail, modernTorus(0.7, 0.19, 12, 6), castle, at(a, -0.5, 1.1 * b));
                placedPart(*sail, boxPart(0.35, 1.5, 0.2), castle, at(a - 0.55 * b, 0.5, 1.1 * b),
                           at(0, 0, -0.25 * b));
            }
        }
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
