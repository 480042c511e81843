// The three-decked ship of the line.
#include "scene/GeometryBuilders.h"
#include "ships/historic/HistoricShipToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

std::shared_ptr<Geometry> victoryBox(double width, double height, double length) {
    return GeometryBuilders::box(width, height, length, 0.12 * std::min({width, height, length}), 2);
}

} // namespace

std::unique_ptr<SceneNode> detailedVictory() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto planking = woodMaterial(QStringLiteral("#3B332B"));
    const auto deck = woodMaterial(QStringLiteral("#B08A52"));
    const auto spar = woodMaterial(QStringLiteral("#765538"));
    const auto ochre = modernPaint(QStringLiteral("#C89A4A"), 0.72, 0);
    const auto gilt = modernPaint(QStringLiteral("#BC9B56"), 0.42, 0.4);
    const auto black = modernPaint(QStringLiteral("#242426"), 0.8, 0);
    const auto rope = modernPaint(QStringLiteral("#9B8F74"), 1, 0);
    const auto cloth = sailCloth(QStringLiteral("#E8DDC4"));
    const auto ensign = modernPaint(QStringLiteral("#AB3031"), 0.55, 0);
    ensign->doubleSided = true;
    const auto windows = [] { return textured(historicGalleryWindows(QStringLiteral("#748C92")), 0.65); };

    shapedTimberHull(r,
                     {{-14.8, 9.0, -0.8, 3.162},
                      {-13.8, 8.75, -2.5, 4.386},
                      {-10.0, 6.15, -3.65, 4.998},
                      {-5.5, 6.0, -3.8, 5.1},
                      {1.0, 6.0, -3.8, 5.1},
                      {7.6, 6.1, -3.5, 4.794},
                      {12.7, 6.65, -1.9, 3.468},
                      {15.7, 6.7, 1.3, 1.53},
                      {16.8, 7.0, 4.4, 0.14}},
                     planking);
    QPainterPath plan;
    plan.moveTo(-13.7, -2.97);
    plan.cubicTo(-6.7, -6.138, 8.3, -5.841, 14.3, 0);
    plan.cubicTo(8.3, 5.841, -6.7, 6.138, -13.7, 2.97);
    plan.closeSubpath();
    modernPiece(r, GeometryBuilders::extrusion(plan, 0.28, 0.04), deck, {0, 6.14f, 0}, {float(pi / 2), 0, 0});
    modernPiece(r, victoryBox(5.8, 0.45, 10), deck, {-11.5f, 9.0f, 0});
    modernPiece(r, victoryBox(5.3, 0.42, 8.6), deck, {10.8f, 7.0f, 0});

    for (const float s : {-1.0f, 1.0f}) {
        for (const float y : {1.35f, 3.75f}) {
            historicStrake(r, y, 5.17 * s, ochre, 1.05);
            for (int k = 0; k < 8; ++k)
                modernPiece(r, victoryBox(1.12, 0.82, 0.16), black, {float(-10 + 2.8 * k), y, 5.22f * s});
        }
        for (const float x : {-7.2f, -1.6f, 4.0f, 9.6f})
            modernPiece(r, modernCone(0.16, 0.22, 0.83), black, {x, 3.73f, 5.55f * s}, {float(pi / 2), 0, 0});
        historicStrake(r, 5.6, 5.18 * s, gilt, 0.3);
        modernPiece(r, GeometryBuilders::plane(5.1, 1.9), windows(), {-11.2f, 7.6f, 5.23f * s});
        modernPiece(r, victoryBox(5.4, 0.18, 0.25), gilt, {-11.2f, 8.62f, 5.23f * s});
        modernPiece(r, victoryBox(5.5, 0.22, 0.4), gilt, {-11.2f, 6.55f, 5.23f * s});
        railing(r, -8.7, 8.8, 6.22, 4.8 * s, 2.9, spar);
        railing(r, -13.6, -8.6, 9.23, 4.8 * s, 2.5, gilt);
    }

    SceneNode* transom = r.addChild(std::make_unique<SceneNode>());
    transom->setPosition({-14.92f, 0, 0});
    transom->setEulerAngles({0, float(-pi / 2), 0});
    modernPiece(*transom, GeometryBuilders::plane(6.4, 1.9), windows(), {0, 7.8f, 0});
    modernPiece(*transom, victoryBox(6.7, 0.18, 0.25), gilt, {0, 8.82f, 0});
    modernPiece(*transom, victoryBox(6.8, 0.22, 0.4), gilt, {0, 6.75f, 0});

    for (const double s : {-1.0, 1.0})
        for (int i = 0; i <= 6; ++i)
            modernPiece(r, GeometryBuilders::sphere(0.16, 12), gilt,
                        {-14.98f, float(9.25 + 0.36 * std::sin(pi * i / 6)), float(3.35 * s * i / 6)});
    modernPiece(r, modernCone(0.18, 0.32, 0.7), gilt, {-14.9f, 9.6f, 0});
    anchors(r, 11.2, 3.9, 9.3, black);
    capstan(r, 8.2, 7.2, spar, gilt);
    rod(r, {11.5f, 6.5f, 0}, {21.0f, 11.6f, 0}, 0.23, spar);
    rod(r, {13.0f, 3.5f, 0}, {20.9f, 11.3f, 0}, 0.06, rope);

    struct Mast {
        double x;
        double top;
        double width;
    };
    struct Sail {
        double offset;
        double widthFactor;
        double height;
    };
    for (const Mast& m : {Mast{-6.7, 21.5, 7.0}, Mast{0.2, 23.45, 7.6}, Mast{7.0, 20.4, 6.5}}) {
        const auto x = float(m.x);
        // Shorter masts carry their sails lower by 70 % of the difference.
        const double drop = 0.7 * (m.top - 23.45);
        detailedMast(r, m.x, 6.1, m.top, spar, gilt);
        for (const Sail& sail : {Sail{10.15, 1.0, 3.4}, Sail{14.4, 0.81, 3.05}, Sail{18.0, 0.59, 2.45}})
            squareCourse(r, m.x, drop + sail.offset, m.width * sail.widthFactor, sail.height, cloth, spar,
                         rope, 0.13, false);
        modernPiece(r, GeometryBuilders::plane(3.15, 8.35), ratlineMaterial(false), {x, 10.525f, 4.9f});
        const QVector3D head(x, float(m.top - 0.5), 0);
        rod(r, head, {x - 3.4f, 6.4f, -4.1f}, 0.055, rope);
        rod(r, head, {x + 3.4f, 6.4f, 4.1f}, 0.055, rope);
    }
    rod(r, {-6.7f, 21.0f, 0}, {0.2f, 22.9f, 0}, 0.06, rope);
    rod(r, {0.2f, 22.9f, 0}, {7.0f, 19.9f, 0}, 0.06, rope);
    rod(r, {7.0f, 19.9f, 0}, {20.8f, 11.3f, 0}, 0.06, rope);
    triangularCloth(r, {7.6, 18.5}, {19.2, 11.1}, {8.7, 10.5}, cloth, 0.2);

    rod(r, {-13.9f, 9.1f, 0}, {-16.2f, 14.4f, 0}, 0.12, spar);
    SceneNode* flag = modernPiece(
        r,
        GeometryBuilders::extrusion(path({{-16.1, 14.3}, {-12.8, 14.0}, {-13.4, 12.75}, {-15.5, 13.0}}), 0),
        ensign, {0, 0, 0.15f});
    PaperweightShipAnimation::tag(flag, PaperweightShipAnimation::Part::sail);
    for (const float z : {-3.2f, 0.0f, 3.2f})
        modernPiece(r, GeometryBuilders::sphere(0.34, 12), gilt, {-14.4f, 8.8f, z})
            ->setScale({0.7f, 1.5f, 1.0f});
    return root;
}

} // namespace tallix::PaperweightShipBuilders
