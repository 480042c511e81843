// The cake ship: four pink tiers with frosting, piped cream, dollops and cherries on a pink
// hull, a railed deck, life rings on both sides, one pink sail, and a cream face at the bow
// that nods as the figurehead.
#include "ships/special/SpecialEyePair.h"
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

// A ball of radius 0.42 in 6 rings of 12 steps; the dollop nodes stretch it.
std::shared_ptr<Geometry> dollopMesh() {
    auto mesh = std::make_shared<Geometry>();
    for (int i = 0; i <= 6; ++i) {
        const double phi = pi * i / 6;
        for (int j = 0; j <= 12; ++j) {
            const double theta = 2 * pi * j / 12;
            const QVector3D c(float(std::sin(phi) * std::cos(theta)), float(std::cos(phi)),
                              float(std::sin(phi) * std::sin(theta)));
            mesh->positions.append(0.42f * c);
            mesh->normals.append(c);
            mesh->uvs.append(QVector2D(float(j / 12.0), float(i / 6.0)));
        }
    }
    GeometryElement element;
    for (quint32 i = 0; i < 6; ++i) {
        for (quint32 j = 0; j < 12; ++j) {
            const quint32 e = 13 * i + j;
            element.indices << e << e + 1 << e + 13 << e + 1 << e + 14 << e + 13;
        }
    }
    mesh->elements.append(element);
    return mesh;
}

} // namespace

std::unique_ptr<SceneNode> specialQueenMama() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto cake = paint(QStringLiteral("#EA86AB"), 0.55);
    const auto cream = paint(QStringLiteral("#FFF0C9"), 0.55);
    const auto dollop = dollopMesh();

    specialHull(r, QStringLiteral("#CB4C80"), 13, 28, QStringLiteral("#FAD0D8"));
    struct Tier {
        double x, y, r, h;
    };
    for (const Tier t :
         {Tier{-6, 5.4, 5, 5}, Tier{-6, 10.4, 3.5, 4}, Tier{-6, 14.4, 2.2, 3}, Tier{3, 5.4, 4, 5}}) {
        const auto x = float(t.x);
        placedPart(r, GeometryBuilders::cylinder(t.r, t.h, 32), cake, {x, float(t.y + 0.5 * t.h), 0});
        placedPart(r, modernCone(t.r + 0.3, t.r + 0.3, 0.6), cream, {x, float(t.y + t.h), 0});
        placedPart(r, modernTorus(t.r + 0.12, 0.23, 32, 8), cream, {x, float(t.y + t.h - 0.35), 0},
                   {float(pi / 2), 0, 0});
        for (int k = 0; k < 12; ++k) {
            const double theta = 2 * pi * k / 12;
            const auto dx = float(t.x + (t.r + 0.1) * std::cos(theta));
            const auto dz = float((t.r + 0.1) * std::sin(theta));
            dollop->setMaterials({cream});
            placedPart(r, dollop, cream, {dx, float(t.y + t.h - 0.8), dz}, {}, QVector3D(0.7f, 1.5f, 0.7f));
            if (k % 2 == 0) {
                placedPart(r, GeometryBuilders::sphere(0.6, 14), paint(QStringLiteral("#CF3558"), 0.55),
                           {dx, float(t.y + t.h + 0.65), dz});
            }
        }
    }
    placedPart(r, modernCone(0, 2.5, 4), paint(QStringLiteral("#EBB56E"), 0.55), {-6, 19.3f, 0});
    placedPart(r, GeometryBuilders::sphere(0.8, 20), paint(QStringLiteral("#D64D78"), 0.55), {-6, 21.7f, 0});
    const auto deck = paint(QStringLiteral("#FADEC9"), 0.55);
    placedPart(r, boxPart(20, 0.45, 13.2), deck, {-1.5f, 6.1f, 0});
    specialRailing(r, -1.5, 6.1, 6.6, 20, deck);
    for (const float u : {-1.0f, 1.0f}) {
        for (const float x : {-8.0f, -2.0f, 4.0f, 9.0f}) {
            placedPart(r, modernTorus(1.1, 0.3, 20, 8), paint(QStringLiteral("#F7D680"), 0.55),
                       {x, 2.4f, 6.6f * u});
            placedPart(r, GeometryBuilders::sphere(0.52, 14), cake, {x, 2.4f, 6.7f * u});
        }
    }
    placedPart(r, modernCone(0.42, 0.52, 21), paint(QStringLiteral("#9F4D6B"), 0.55), {-1, 15.5f, 0});
    SceneNode* rig = specialRigNode(r, -1);
    auto sailPaint = paint(QStringLiteral("#F4B5C8"), 0.55);
    sailPaint->doubleSided = true;
    SceneNode* sail = craftedSail(*rig, 0, 21, 12, 7, sailPaint, 1.56);
    sail->setPosition({sail->position().x(), sail->position().y(), 0});
    sail->setEulerAngles({sail->eulerAngles().x(), 0, sail->eulerAngles().z()});
    placedPart(*rig, boxPart(12.7, 0.4, 0.4), paint(QStringLiteral("#9F4D6B"), 0.55), {0, 24.5f, 0});
    for (const float z : {-3.0f, 3.0f})
        placedPart(r, modernCone(0, 0.7, 4), cream, {5, 13, z});

    const auto face = qsizetype(r.children().size());
    placedPart(r, GeometryBuilders::sphere(4.1, 32), cream, {14, 6.5f, 0}, {}, QVector3D(0.65f, 1, 1));
    placedPart(r, GeometryBuilders::sphere(1.1, 20), paint(QStringLiteral("#D9506C"), 0.55), {17, 6.5f, 0});
    specialEyePair(r, 16.3, 8, 1.6, 0.7, 20);
    for (const float z : {-3.4f, 3.4f})
        placedPart(r, GeometryBuilders::sphere(1.4, 20), cake, {14.5f, 6, z});
    for (const float z : {-1.2f, 0.0f, 1.2f})
        placedPart(r, modernCone(0, 0.5, 2), paint(QStringLiteral("#EFC257"), 0.55), {14, 11, z});
    placedPart(r, boxPart(0.3, 0.6, 3.6), paint(QStringLiteral("#A83461"), 0.55), {16.8f, 5.3f, 0});
    specialTube(r, {QVector3D(16.2f, 6.2f, -2), QVector3D(16.9f, 4.8f, 0), QVector3D(16.2f, 6.2f, 2)},
                {0.22, 0.3, 0.22}, paint(QStringLiteral("#AA3C67"), 0.55), 14);
    PaperweightShipAnimation::tag(
        specialMovingPart(r, face, {13, 5, 0}, QStringLiteral("bow-cake-face-facing-positive-x")),
        PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
