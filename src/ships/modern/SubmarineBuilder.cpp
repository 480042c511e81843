// The cigar-shaped submarine with its turning propeller.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> detailedSubmarine() {
    constexpr float pi = std::numbers::pi_v<float>;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto hull = metalHullMaterial(QStringLiteral("#546B7C"));
    const auto dark = modernPaint(QStringLiteral("#233746"), 0.4, 0.25);
    const auto grey = modernPaint(QStringLiteral("#7B919C"), 0.42, 0.4);
    const auto brass = modernPaint(QStringLiteral("#C3A256"), 0.35, 0.5);

    modernSubHull(r, hull);
    modernPiece(r, modernBox(23, 0.35, 2.2), dark, {-0.2f, 2.87f, 0});
    QPainterPath sail;
    sail.moveTo(-1.2, 2.8);
    sail.lineTo(5.9, 2.8);
    sail.cubicTo(5.5, 6.2, 5.0, 8.1, 4.3, 8.2);
    sail.lineTo(0.2, 8.2);
    sail.cubicTo(-1.6, 7.8, -1.2, 5.4, -1.2, 2.8);
    sail.closeSubpath();
    modernProfile(r, sail, 2.4, 0.2, hull);
    modernPiece(r, modernBox(4.3, 0.2, 3.0), dark, {2.3f, 8.27f, 0});

    struct Mast {
        float x, height;
    };
    for (const Mast mast : {Mast{1.1f, 4.0f}, Mast{2.7f, 3.0f}, Mast{4.0f, 2.2f}}) {
        modernPiece(r, modernCone(0.13, 0.17, mast.height), grey, {mast.x, 8.3f + mast.height / 2, 0});
        if (mast.x == 1.1f)
            rod(r, {1.1f, 12.25f, 0}, {1.9f, 12.25f, 0}, 0.18, dark);
    }
    for (const double s : {-1.0, 1.0})
        modernFin(r, {{0.7, 0.9 * s}, {3.8, 1.1 * s}, {3.4, 4.1 * s}, {1.8, 3.8 * s}}, 5.8, 0.18, dark, 0);
    for (const double x : modernRow(-10, 8, 3.6))
        modernPiece(r, modernTorus(3.36, 0.055, 36, 6), grey, QVector3D(float(x), -0.45f, 0), {0, pi / 2, 0});

    for (const float s : {-1.0f, 1.0f}) {
        const QVector3D outward(0, s < 0 ? pi : 0, 0);
        for (const float x : {-7.6f, -3.5f, 0.6f, 4.7f, 8.8f}) {
            modernPiece(r, modernDisc(0.43, 24), brass, {x, 0.65f, 3.23f * s}, outward);
            modernPiece(r, modernDisc(0.29, 24), dark, {x, 0.65f, 3.25f * s}, outward);
        }
        for (const float x : {-3.4f, -2.7f, -2.0f, -1.3f})
            modernPiece(r, modernBox(0.13, 0.95, 0.08), dark, {x, 1.8f, 2.88f * s});
        modernFin(r, {{-12.5, 1.8 * s}, {-15.8, 1.2 * s}, {-15.5, 4.9 * s}, {-13.9, 4.5 * s}}, -0.4, 0.18,
                  hull, 0);
    }
    modernPiece(r, modernBox(3.1, 4.3, 0.24), hull, {-14.25f, -0.45f, 0});
    modernPiece(r, modernCone(0.5, 0.55, 3.4), dark, {-17, -0.45f, 0}, {0, 0, pi / 2});

    SceneNode* propeller = r.addChild(std::make_unique<SceneNode>());
    PaperweightShipAnimation::tag(propeller, PaperweightShipAnimation::Part::propeller);
    propeller->setPosition({-18.6f, -0.45f, 0});
    modernPiece(*propeller, GeometryBuilders::sphere(0.6, 16), brass, {})->setScale({1.25f, 1, 1});
    for (int k = 0; k < 4; ++k) {
        SceneNode* holder = propeller->addChild(std::make_unique<SceneNode>());
        holder->setEulerAngles({float(k) * pi / 2, 0, 0});
        modernPiece(*holder, modernBox(0.25, 1.7, 0.8), brass, {0, 1.05f, 0}, {0.22f, 0, 0});
    }

    for (const float x : {-7.2f, -4.7f}) {
        modernPiece(r, modernCone(0.64, 0.64, 0.12), grey, {x, 3.08f, 0});
        modernPiece(r, modernTorus(0.4, 0.055, 20, 6), dark, {x, 3.17f, 0}, {pi / 2, 0, 0});
        modernPiece(r, modernBox(0.75, 0.08, 0.1), dark, {x, 3.22f, 0});
    }
    for (const double y : modernRow(3.5, 7.7, 0.58))
        rod(r, {0.2f, float(y), 1.24f}, {0.8f, float(y), 1.24f}, 0.045, grey);
    modernPiece(r, modernBox(0.16, 0.45, 2.3), grey, {1.0f, 7.9f, 0});
    const auto lamp = modernPaint(QStringLiteral("#CD8069"), 0.55, 0);
    modernPiece(r, GeometryBuilders::sphere(0.18, 12), lamp, {1.0f, 8.0f, 1.3f});
    return root;
}

} // namespace tallix::PaperweightShipBuilders
