// The stern-wheel paddle steamer with its two smoking funnels and turning wheel.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> detailedSteamer() {
    constexpr float pi = std::numbers::pi_v<float>;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto cream = modernPaint(QStringLiteral("#F0E8D7"), 0.75, 0);
    const auto red = modernPaint(QStringLiteral("#A83B34"), 0.65, 0);
    const auto dark = modernPaint(QStringLiteral("#26313C"), 0.48, 0);
    const auto glass = modernPaint(QStringLiteral("#365267"), 0.25, 0);
    const auto deck = woodMaterial(QStringLiteral("#AD8959"));

    modernHull(r,
               {{-14.6, 2.8, 3.1, -0.7},
                {-12.0, 4.45, 3.1, -2.2},
                {-7.0, 4.5, 3.15, -2.35},
                {8.0, 4.4, 3.15, -2.3},
                {13.0, 2.4, 3.55, -1.1},
                {15.7, 0.15, 4.2, 0.7}},
               cream);
    modernFin(r, modernDeckOutline(14.75, 5.2, 0.4), 3.35, 0.34, deck, 0);
    modernFin(r, modernDeckOutline(11.85, 4.9, 0.4), 7.05, 0.24, cream, 0.4);
    modernPiece(r, modernBox(19.5, 3.4, 8.2), cream, {1.3f, 5.15f, 0});
    modernPiece(r, modernBox(16.1, 2.5, 6.7), cream, {2.3f, 8.45f, 0});
    modernFin(r, modernDeckOutline(8.8, 3.85, 0.4), 9.88, 0.33, deck, 2.3);
    modernPiece(r, modernBox(5.2, 2.2, 5.0), cream, {6.4f, 11.1f, 0});
    modernPiece(r, modernBox(5.9, 0.28, 5.7), red, {6.4f, 12.36f, 0});

    const float sides[] = {-1, 1};
    for (const float s : sides) {
        for (const double x : modernRow(-7.2, 10.0, 1.65))
            modernPiece(r, modernBox(0.68, 1.15, 0.08), glass, {float(x), 5.43f, 4.16f * s});
        for (const double x : modernRow(-4.5, 8.8, 1.65))
            modernPiece(r, modernBox(0.62, 0.91, 0.08), glass, {float(x), 8.6f, 3.4f * s});
        for (const float x : {5.3f, 6.6f, 7.9f})
            modernPiece(r, modernBox(0.8, 0.95, 0.08), glass, {x, 11.2f, 2.55f * s});
        railing(r, -12.5, 13.0, 3.53, 4.85 * s, 2.7, cream);
        railing(r, -9.7, 10.7, 7.18, 4.65 * s, 2.6, cream);
        railing(r, -5.6, 10.0, 10.05, 3.6 * s, 2.6, cream);
    }

    const QVector3D level(pi / 2, 0, 0);
    for (const QPointF funnel : {QPointF(4.9, -1.8), QPointF(7.6, 1.8)}) {
        const auto fx = float(funnel.x());
        const auto fz = float(funnel.y());
        modernPiece(r, modernCone(0.72, 0.87, 8.7), dark, {fx, 16.45f, fz});
        modernPiece(r, modernCone(1.0, 0.94, 0.6), dark, {fx, 20.84f, fz});
        classicSmoke(r, fx - 0.2, 23.0, fz);
        modernPiece(r, modernTorus(0.85, 0.15, 20, 6), red, {fx, 20.0f, fz}, level);
        rod(r, {fx, 19.5f, fz}, {1.5f, 10.3f, fz}, 0.045, dark);
    }

    for (const float s : sides) {
        for (const double post : modernRow(-8.5, 10.0, 2.25)) {
            const auto x = float(post);
            modernPiece(r, modernCone(0.1, 0.12, 3.2), cream, {x, 5.35f, 4.55f * s});
            modernPiece(r, GeometryBuilders::sphere(0.19, 12), cream, {x, 6.8f, 4.55f * s})
                ->setScale({1, 0.5f, 1});
        }
        modernPiece(r, modernBox(22.9, 0.17, 0.17), red, {0.4f, 6.87f, 4.8f * s});
        modernPiece(r, modernBox(16.8, 0.15, 0.15), red, {2.3f, 9.65f, 3.7f * s});
        for (const float x : {-2.0f, 1.4f})
            modernPiece(r, modernTorus(0.52, 0.12, 20, 6), red, {x, 8.5f, 3.51f * s});
        rod(r, {-11.8f, 3.8f, 3.8f * s}, {-8.0f, 7.2f, 3.8f * s}, 0.08, cream);
        for (int k = 0; k < 7; ++k)
            modernPiece(r, modernBox(0.5, 0.1, 1.2), deck, {-11.5f + 0.48f * k, 3.9f + 0.45f * k, 3.8f * s});
    }

    rod(r, {9.3f, 12.55f, 0}, {10.0f, 16.5f, 0}, 0.08, cream);
    SceneNode* pennant = modernPiece(
        r, GeometryBuilders::extrusion(path({{10.0, 16.45}, {12.5, 16.1}, {11.6, 15.6}, {10.1, 15.8}}), 0),
        red, {0, 0, 0.05f});
    PaperweightShipAnimation::tag(pennant, PaperweightShipAnimation::Part::sail);

    SceneNode* wheel = r.addChild(std::make_unique<SceneNode>());
    wheel->name = QStringLiteral("paddle-wheel");
    PaperweightShipAnimation::tag(wheel, PaperweightShipAnimation::Part::wheel);
    wheel->setPosition({-15.2f, 2.2f, 0});
    const auto brass = modernPaint(QStringLiteral("#B48C49"), 0.45, 0.35);
    for (const float z : {-4.0f, 4.0f}) {
        modernPiece(*wheel, modernTorus(3.65, 0.24, 36, 8), red, {0, 0, z});
        modernPiece(*wheel, modernTorus(2.7, 0.13, 30, 6), red, {0, 0, z});
        modernPiece(*wheel, modernDisc(0.65, 18), brass, {0, 0, z});
    }
    // Paddle 0 stands straight up; the rest follow clockwise seen from +z.
    for (int i = 0; i < 12; ++i) {
        const float theta = 2 * pi * float(i) / 12;
        const float px = 3.55f * std::sin(theta);
        const float py = 3.55f * std::cos(theta);
        rod(*wheel, {0, 0, -4}, {px, py, -4}, 0.085, red);
        rod(*wheel, {0, 0, 4}, {px, py, 4}, 0.085, red);
        modernPiece(*wheel, modernBox(0.35, 1.0, 8.5), deck, {px, py, 0}, {0, 0, -theta});
    }
    modernPiece(*wheel, modernCone(0.38, 0.38, 9.1), brass, {}, level);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
