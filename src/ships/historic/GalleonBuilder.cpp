// The three-masted galleon, and the same ship as a translucent green ghost.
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

std::shared_ptr<Geometry> galleonBox(double width, double height, double length) {
    return GeometryBuilders::box(width, height, length, 0.12 * std::min({width, height, length}), 2);
}

} // namespace

std::unique_ptr<SceneNode> detailedOceanGalleon(bool ghost) {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto pick = [ghost](const char* galleon, const char* spectral) {
        return QString::fromLatin1(ghost ? spectral : galleon);
    };
    const auto planking = woodMaterial(pick("#513B2B", "#4F917B"));
    const auto deck = woodMaterial(pick("#A47A49", "#9CCBB2"));
    const auto spar = woodMaterial(pick("#76563B", "#83B99D"));
    const auto gilt = modernPaint(pick("#C6A46A", "#A8DFBF"), 0.5, ghost ? 0 : 0.4);
    const auto rope = modernPaint(pick("#A18B67", "#8DBCA0"), 1, 0);
    const auto iron = modernPaint(pick("#251F1B", "#2D6559"), 0.85, 0);
    const auto cloth = sailCloth(pick("#C4B697", "#D7EFE0"));
    if (ghost)
        cloth->transparentImage = tornSail();
    const auto windows = [&](const char* glass) {
        return textured(
            historicGalleryWindows(ghost ? QStringLiteral("#9EE4BC") : QString::fromLatin1(glass)), 0.65);
    };

    shapedTimberHull(r,
                     {{-14.8, 8.6, -0.8, 2.976},
                      {-13.8, 8.35, -2.5, 4.128},
                      {-10.0, 5.45, -3.65, 4.704},
                      {-5.5, 5.3, -3.8, 4.8},
                      {1.0, 5.3, -3.8, 4.8},
                      {7.6, 5.4, -3.5, 4.512},
                      {12.7, 5.95, -1.9, 3.264},
                      {15.7, 6.7, 1.3, 1.44},
                      {16.8, 7.0, 4.4, 0.14}},
                     planking)
        ->name = QStringLiteral("carved-timber-hull");

    QPainterPath plan;
    plan.moveTo(-13.5, -2.79);
    plan.cubicTo(-6.5, -5.766, 8.3, -5.487, 14.3, 0);
    plan.cubicTo(8.3, 5.487, -6.5, 5.766, -13.5, 2.79);
    plan.closeSubpath();
    modernPiece(r, GeometryBuilders::extrusion(plan, 0.28, 0.04), deck, {0, 5.14f, 0}, {float(pi / 2), 0, 0});
    modernPiece(r, galleonBox(5.8, 0.48, 9.5), deck, {-11.2f, 8.6f, 0});
    modernPiece(r, galleonBox(4.8, 0.45, 8.4), deck, {10.8f, 6.4f, 0});

    for (const float s : {-1.0f, 1.0f}) {
        historicStrake(r, 1.7, 4.87 * s, gilt, 0.32);
        historicStrake(r, 4.6, 4.88 * s, spar, 0.32);
        for (const float x : {-10.2f, -6.5f, -2.8f, 0.9f, 4.6f, 8.3f}) {
            modernPiece(r, galleonBox(1.05, 0.85, 0.15), iron, {x, 2.9f, 4.94f * s});
            modernPiece(r, modernCone(0.18, 0.23, 0.78), gilt, {x, 2.84f, 5.25f * s}, {float(pi / 2), 0, 0});
        }
        modernPiece(r, GeometryBuilders::plane(4.8, 1.9), windows("#A1A798"), {-11.4f, 7.05f, 4.94f * s});
        modernPiece(r, galleonBox(5.1, 0.18, 0.25), gilt, {-11.4f, 8.07f, 4.94f * s});
        modernPiece(r, galleonBox(5.2, 0.22, 0.4), gilt, {-11.4f, 6.0f, 4.94f * s});
        railing(r, -8, 8.6, 5.25, 4.55 * s, 2.8, gilt);
        railing(r, -13.4, -8.6, 8.8, 4.45 * s, 2.4, gilt);
    }

    SceneNode* transom = r.addChild(std::make_unique<SceneNode>());
    transom->setPosition({-14.92f, 0, 0});
    transom->setEulerAngles({0, float(-pi / 2), 0});
    modernPiece(*transom, GeometryBuilders::plane(5.9, 1.9), windows("#899998"), {0, 7.1f, 0});
    modernPiece(*transom, galleonBox(6.2, 0.18, 0.25), gilt, {0, 8.12f, 0});
    modernPiece(*transom, galleonBox(6.3, 0.22, 0.4), gilt, {0, 6.05f, 0});

    for (const double s : {-1.0, 1.0})
        for (int i = 0; i <= 6; ++i)
            modernPiece(r, GeometryBuilders::sphere(0.16, 12), gilt,
                        {-14.98f, float(8.7 + 0.36 * std::sin(pi * i / 6)), float(3.2 * s * i / 6)});
    modernPiece(r, modernCone(0.18, 0.32, 0.7), gilt, {-14.9f, 9.05f, 0});
    anchors(r, 11.1, 3.6, 8.8, iron);
    capstan(r, 8.3, 6.7, spar, gilt);

    rod(r, {11.5f, 6.0f, 0}, {21.3f, 11.1f, 0}, 0.24, spar);
    rod(r, {12.4f, 3.8f, 0}, {21.2f, 10.9f, 0}, 0.065, rope);
    rod(r, {15.2f, 5.1f, 0}, {19.8f, 7.0f, 0}, 0.11, gilt);
    modernPiece(r, GeometryBuilders::sphere(0.62, 12), gilt, {15.5f, 5.3f, 0})
        ->setScale({1.5f, 0.75f, 0.65f});

    modernPiece(r, galleonBox(2.8, 0.5, 2.8), spar, {-5.5f, 5.65f, 0});
    for (const float x : {-6.1f, -5.5f, -4.9f})
        rod(r, {x, 5.95f, -1.2f}, {x, 5.95f, 1.2f}, 0.06, iron);

    struct Mast {
        double x;
        double top;
        double width;
    };
    for (const Mast& m : {Mast{-6.3, 21.1, 7.0}, Mast{0.8, 23.0, 7.8}, Mast{7.4, 20.6, 6.5}}) {
        const auto x = float(m.x);
        detailedMast(r, m.x, 5.2, m.top, spar, gilt);
        squareCourse(r, m.x, m.top - 10.6, m.width, 4.9, cloth, spar, rope, 0.35, ghost);
        squareCourse(r, m.x, m.top - 4.75, m.width * 0.72, 3.55, cloth, spar, rope, 0.35, ghost);
        modernPiece(r, GeometryBuilders::plane(3.2, 9.7), ratlineMaterial(ghost), {x, 10.25f, 4.6f});
        const QVector3D head(x, float(m.top - 0.6), 0);
        rod(r, head, {x - 3.3f, 5.5f, -3.7f}, 0.055, rope);
        rod(r, head, {x + 3.3f, 5.5f, 3.7f}, 0.055, rope);
    }
    rod(r, {-6.3f, 20.5f, 0}, {0.8f, 22.6f, 0}, 0.06, rope);
    rod(r, {0.8f, 22.6f, 0}, {7.4f, 20.1f, 0}, 0.06, rope);
    rod(r, {7.4f, 20.1f, 0}, {21.1f, 10.9f, 0}, 0.065, rope);
    triangularCloth(r, {8, 18.7}, {18.7, 10.6}, {10.2, 10.6}, cloth, 0.2);

    SceneNode* flag = modernPiece(r, GeometryBuilders::plane(2.1, 1.35), textured(pirateFlag(), 0.95),
                                  {1.95f, 22.45f, 0.12f});
    PaperweightShipAnimation::tag(flag, PaperweightShipAnimation::Part::flag);

    if (ghost)
        makeHistoricGhostSpectral(r);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
