// The four-funnelled ocean liner.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> detailedLiner() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto hull = metalHullMaterial(QStringLiteral("#25303B"));
    const auto white = modernPaint(QStringLiteral("#EEECE4"), 0.58, 0);
    const auto cream = modernPaint(QStringLiteral("#E2DCCB"), 0.75, 0);
    const auto buff = modernPaint(QStringLiteral("#D6A45E"), 0.65, 0);
    const auto dark = modernPaint(QStringLiteral("#20262C"), 0.64, 0);
    const auto glass = modernPaint(QStringLiteral("#263F50"), 0.22, 0.15);
    const auto deck = woodMaterial(QStringLiteral("#AE8C60"));
    const auto red = modernPaint(QStringLiteral("#86392F"), 0.82, 0);

    modernHull(r,
               {{-17.7, 1.35, 4.6, -1.2},
                {-16.5, 3.2, 4.4, -2.6},
                {-13.5, 4.6, 4.3, -3.0},
                {-8.0, 4.65, 4.3, -3.1},
                {8.0, 4.65, 4.3, -3.1},
                {13.5, 3.9, 4.45, -2.6},
                {16.7, 1.9, 4.8, -1.3},
                {18.0, 0.12, 5.1, 0.8}},
               hull, red);
    modernFin(r, modernDeckOutline(17.4, 4.65, 0.4), 4.48, 0.32, deck, 0);
    modernPiece(r, modernBox(27.7, 3.05, 8.4), white, {-0.5f, 6.1f, 0});
    modernPiece(r, modernBox(22.3, 2.15, 7.1), cream, {-0.8f, 8.55f, 0});
    modernFin(r, modernDeckOutline(14.3, 4.45, 0.4), 7.72, 0.25, deck, -0.5);
    modernFin(r, modernDeckOutline(11.4, 3.85, 0.4), 9.75, 0.27, white, -0.8);
    modernProfile(r, path({{8.35, 8.62}, {13.05, 8.62}, {12.65, 10.08}, {8.35, 10.08}}), 7.45, 0.12, white);
    modernPiece(r, modernBox(4.8, 0.22, 7.8), cream, {10.7f, 10.18f, 0});

    const QList<double> lifeboats{-9.6, -5.6, -1.6, 2.4, 6.4};
    for (const float s : {-1.0f, 1.0f}) {
        portholes(r, modernRow(-12.5, 11.5, 1.5), 2.25, 4.66 * s, 0.19, glass);
        for (const double x : modernRow(-12.4, 12.5, 1.18))
            modernPiece(r, modernBox(0.65, 0.76, 0.08), glass, QVector3D(float(x), 6.35f, 4.25f * s));
        for (const double x : modernRow(-10.3, 9.4, 1.34))
            modernPiece(r, modernBox(0.7, 0.63, 0.08), glass, QVector3D(float(x), 8.62f, 3.59f * s));
        railing(r, -15.8, 16, 4.65, 4.67 * s, 2.7, white);
        railing(r, -10.9, 9.1, 9.9, 3.64 * s, 2.8, white);
        for (const double boat : lifeboats) {
            const auto x = float(boat);
            modernPiece(r, GeometryBuilders::sphere(1, 20), cream, {x, 8.2f, 4.15f * s})
                ->setScale({1.45f, 0.38f, 0.48f});
            const auto canvas = modernPaint(QStringLiteral("#7F6848"), 0.8, 0);
            modernPiece(r, modernBox(2.2, 0.11, 0.75), canvas, {x, 8.52f, 4.15f * s});
            rod(r, {x - 1.3f, 7.85f, 3.95f * s}, {x - 1.3f, 9.25f, 4.1f * s}, 0.07, white);
            rod(r, {x + 1.3f, 7.85f, 3.95f * s}, {x + 1.3f, 9.25f, 4.1f * s}, 0.07, white);
        }
    }

    const QVector3D rake(0, 0, 0.11f);
    for (const float f : {-7.5f, -2.9f, 1.7f, 6.3f}) {
        modernPiece(r, modernCone(1.04, 1.14, 5.8), buff, {f, 12.65f, 0}, rake);
        modernPiece(r, modernCone(1.06, 1.06, 1.15), dark, {f - 0.36f, 15.53f, 0}, rake);
        const auto mouth = modernPaint(QStringLiteral("#080E14"), 0.55, 0);
        modernPiece(r, modernCone(0.88, 0.88, 0.09), mouth, {f - 0.43f, 16.1f, 0}, rake);
        classicSmoke(r, f - 0.6, 19.8, 0);
        rod(r, {f - 0.8f, 10.0f, 1.1f}, {f - 0.6f, 14.7f, 1.1f}, 0.055, dark);
    }

    for (const float m : {-14.1f, 14.2f}) {
        const bool aft = m < 0;
        modernPiece(r, modernCone(0.14, 0.23, 14), buff, {m, 11.5f, 0});
        rod(r, {m, 17.9f, 0}, {aft ? -17.0f : 17.4f, 4.9f, 0}, 0.048, dark);
        rod(r, {m, 17.1f, 0}, {aft ? -8.7f : 8.9f, 8.0f, 0}, 0.048, dark);
        rod(r, {m - 1.8f, 15.2f, 0}, {m + 1.8f, 15.2f, 0}, 0.08, buff);
    }

    for (const float z : {-2.5f, -0.85f, 0.85f, 2.5f})
        modernPiece(r, modernBox(0.08, 0.7, 1.0), glass, {12.87f, 9.52f, z}, {0, 0, -0.27f});

    const auto gold = modernPaint(QStringLiteral("#BFAB77"), 0.54, 0.2);
    for (const float s : {-1.0f, 1.0f}) {
        rod(r, {-13.3f, 4.08f, 4.64f * s}, {12.2f, 4.08f, 4.38f * s}, 0.065, gold);
        modernPiece(r, modernBox(3.3, 0.12, 0.13), dark, {11.7f, 10.0f, 3.65f * s});
        for (const float v : {-10.0f, -5.4f, -0.8f, 3.8f}) {
            modernPiece(r, modernCone(0.22, 0.29, 1.0), white, {v, 10.35f, 2.2f * s});
            modernPiece(r, GeometryBuilders::sphere(0.33, 12), white, {v + 0.12f, 10.85f, 2.2f * s})
                ->setScale({1.25f, 0.75f, 0.8f});
        }
        for (const double x : modernRow(-12.8, 12.8, 2.36))
            modernPiece(r, modernBox(0.1, 1.05, 0.1), white, QVector3D(float(x), 6.32f, 4.32f * s));
        modernPiece(r, modernCone(0.27, 0.34, 0.7), dark, {15.1f, 5.0f, 1.5f * s});
    }
    modernPiece(r, modernBox(2.0, 0.32, 1.7), dark, {14.9f, 4.9f, 0});
    rod(r, {15.7f, 4.95f, 0}, {17.1f, 5.12f, 0}, 0.09, dark);
    rod(r, {-14.1f, 17.1f, 0}, {14.2f, 17.1f, 0}, 0.035, dark);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
