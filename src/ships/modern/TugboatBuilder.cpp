// The tugboat with its smoking funnel and turning radar.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> detailedTugboat() {
    constexpr float pi = std::numbers::pi_v<float>;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto hull = metalHullMaterial(QStringLiteral("#B44735"));
    const auto dark = modernPaint(QStringLiteral("#26313A"), 0.62, 0);
    const auto cream = modernPaint(QStringLiteral("#E7E1CE"), 0.62, 0);
    const auto glass = modernPaint(QStringLiteral("#254A63"), 0.2, 0.25);
    const auto ochre = modernPaint(QStringLiteral("#DDAA4E"), 0.55, 0);
    const auto deck = woodMaterial(QStringLiteral("#987345"));

    modernHull(r,
               {{-13.4, 2.0, 3.6, -0.8},
                {-11.7, 4.15, 3.55, -2.6},
                {-7.5, 4.6, 3.6, -2.9},
                {5.0, 4.6, 3.9, -2.9},
                {10.4, 3.1, 4.6, -1.8},
                {13.6, 0.4, 5.1, 0.6}},
               hull);
    modernFin(r, modernDeckOutline(12.85, 5.125, 0.4), 3.1, 0.58, dark, -0.2);
    modernFin(r, modernDeckOutline(12.05, 4.7, 0.4), 3.63, 0.27, deck, -0.3);
    modernPiece(r, modernBox(10.4, 4.35, 6.5), cream, {-0.5f, 6.1f, 0});
    modernPiece(r, modernBox(7.2, 3.2, 6.1), cream, {1.4f, 9.85f, 0});
    modernFin(r, modernDeckOutline(4.0, 3.4, 0.92), 11.72, 0.4, dark, 1.4);
    for (const float z : {3.13f, -3.13f})
        modernPiece(r, modernBox(6.3, 1.35, 0.13), glass, {1.4f, 10.25f, z});
    for (const float x : {-1.6f, 0.35f, 2.3f, 4.25f}) {
        for (const float z : {3.22f, -3.22f})
            modernPiece(r, modernBox(0.13, 1.45, 0.16), cream, {x, 10.25f, z});
    }
    for (const float z : {-1.9f, 0.0f, 1.9f})
        modernPiece(r, modernBox(0.1, 1.3, 1.5), glass, {5.05f, 10.25f, z});

    const float sides[] = {-1, 1};
    for (const float s : sides) {
        const QVector3D outward(0, s < 0 ? pi : 0, 0);
        modernPiece(r, modernBox(2.1, 2.8, 0.1), dark, {-3.2f, 5.55f, 3.31f * s});
        modernPiece(r, modernBox(1.65, 2.5, 0.1), cream, {-3.2f, 5.55f, 3.38f * s});
        modernPiece(r, modernDisc(0.34, 16), glass, {-3.2f, 6.1f, 3.46f * s}, outward);
        railing(r, -11.0, 10.5, 3.8, 4.6 * s, 2.5, cream);
        for (const float x : {-8.8f, -5.0f, -1.2f, 2.6f, 6.4f}) {
            modernPiece(r, modernTorus(0.87, 0.28, 24, 8), dark, {x, 1.2f, 4.92f * s}, outward);
            rod(r, {x, 2.0f, 4.95f * s}, {x, 3.75f, 4.95f * s}, 0.055, dark);
        }
        const auto orange = modernPaint(QStringLiteral("#D36B43"), 0.55, 0);
        modernPiece(r, modernTorus(0.66, 0.16, 24, 8), orange, {3.3f, 6.8f, 3.46f * s});
    }

    modernPiece(r, modernCone(0.97, 1.22, 5.4), ochre, {-6.7f, 10.3f, 0});
    modernPiece(r, modernCone(1.0, 1.0, 1.2), dark, {-6.7f, 13.28f, 0});
    modernPiece(r, modernCone(0.72, 0.72, 0.12), dark, {-6.7f, 13.93f, 0});
    classicSmoke(r, -6.7, 17.1, 0);
    modernPiece(r, modernCone(0.1, 0.17, 6.1), cream, {0.7f, 14.75f, 0});
    rod(r, {-1.1f, 15.4f, 0}, {2.5f, 15.4f, 0}, 0.1, cream);
    for (const float x : {-1.1f, 2.5f}) {
        const auto light =
            modernPaint(x < 0 ? QStringLiteral("#AC4938") : QStringLiteral("#5D9B72"), 0.55, 0);
        modernPiece(r, GeometryBuilders::sphere(0.26, 12), light, {x, 15.5f, 0});
    }

    const QVector3D acrossZ(pi / 2, 0, 0);
    modernPiece(r, modernCone(0.55, 0.55, 3.7), dark, {-9.4f, 4.6f, 0}, acrossZ);
    for (const float z : {-2.1f, 2.1f})
        modernPiece(r, modernCone(0.75, 0.75, 0.2), ochre, {-9.4f, 4.6f, z}, acrossZ);
    struct Bitt {
        float x, z;
    };
    for (const Bitt bitt : {Bitt{-11.8f, -2.5f}, Bitt{-11.8f, 2.5f}, Bitt{10.5f, -2.5f}, Bitt{10.5f, 2.5f}}) {
        modernPiece(r, modernCone(0.3, 0.36, 1.1), dark, {bitt.x, 4.2f, bitt.z});
        modernPiece(r, modernBox(1.1, 0.22, 0.58), dark, {bitt.x, 4.8f, bitt.z});
    }
    for (const float x : {-5.0f, -4.45f, -3.9f})
        modernPiece(r, modernBox(0.18, 0.9, 0.1), dark, {x, 7.0f, 3.34f});

    const auto steel = modernPaint(QStringLiteral("#BFC6C2"), 0.28, 0.7);
    for (const float s : sides) {
        rod(r, {7.7f, 3.55f, 4.6f * s}, {11.2f, 4.15f, 2.6f * s}, 0.3, dark);
        rod(r, {11.2f, 4.15f, 2.6f * s}, {13.2f, 4.65f, 0.45f * s}, 0.3, dark);
        rod(r, {-7.9f, 3.9f, 3.5f * s}, {-8.2f, 6.2f, 2.0f * s}, 0.13, cream);
        for (const double y : modernRow(4.1, 8.3, 0.65))
            rod(r, {-4.9f, float(y), 3.38f * s}, {-4.2f, float(y), 3.38f * s}, 0.055, steel);
    }
    rod(r, {-8.2f, 6.2f, -2.0f}, {-8.2f, 6.2f, 2.0f}, 0.13, cream);
    modernPiece(r, modernCone(0.3, 0.35, 1.0), steel, {-1.2f, 12.4f, 0});
    modernPiece(r, GeometryBuilders::sphere(0.42, 16), cream, {-1.2f, 12.95f, 0})
        ->setScale({1.4f, 0.8f, 1.0f});
    modernPiece(r, modernCone(0.1, 0.1, 1.4), dark, {4.7f, 12.6f, 0}, {0, 0, -0.3f});

    SceneNode* radar = r.addChild(std::make_unique<SceneNode>());
    radar->setPosition({1.7f, 16.7f, 0});
    modernPiece(*radar, modernBox(2.0, 0.1, 0.6), steel, {});
    PaperweightShipAnimation::tag(radar, PaperweightShipAnimation::Part::radar);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
