// The five-masted Ming treasure ship: fan sails, a two-storey stern castle and painted eyes.
#include "scene/GeometryBuilders.h"
#include "ships/historic/HistoricShipToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

std::shared_ptr<Geometry> box(double width, double height, double length, double chamfer) {
    return GeometryBuilders::box(width, height, length, chamfer, 2);
}

// A curved roof between two eaves, its flat underside at `base`.
QPainterPath roof(double left, double eave, double ridge, double right, double base,
                  const QPointF (&controls)[4]) {
    QPainterPath outline;
    outline.moveTo(left, eave);
    outline.cubicTo(controls[0], controls[1], QPointF((left + right) / 2, ridge));
    outline.cubicTo(controls[2], controls[3], QPointF(right, eave));
    outline.lineTo(right, base);
    outline.lineTo(left, base);
    outline.closeSubpath();
    return outline;
}

} // namespace

std::unique_ptr<SceneNode> detailedTreasure() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto hull = woodMaterial(QStringLiteral("#8E4932"));
    const auto light = woodMaterial(QStringLiteral("#B68D57"));
    const auto dark = woodMaterial(QStringLiteral("#65432C"));
    const auto green = modernPaint(QStringLiteral("#39716A"), 0.74, 0);
    const auto gold = modernPaint(QStringLiteral("#D0AC63"), 0.47, 0.35);
    const auto rope = modernPaint(QStringLiteral("#A38D64"), 0.95, 0);
    const auto cloth = sailCloth(QStringLiteral("#B96945"));

    shapedTimberHull(r,
                     {{-16.0, 9.5, 0.8, 2.1},
                      {-14.3, 8.4, -2.2, 4.0},
                      {-10.5, 6.0, -3.7, 5.0},
                      {-5.5, 5.9, -3.8, 5.3},
                      {2.0, 5.9, -3.8, 5.3},
                      {9.0, 6.0, -3.5, 4.9},
                      {13.8, 6.7, -0.5, 3.3},
                      {17.0, 8.1, 4.5, 0.28}},
                     hull);
    QPainterPath plan;
    plan.moveTo(-14.1, -3.075);
    plan.cubicTo(-7.1, -6.355, 9.6, -6.0475, 15.6, 0);
    plan.cubicTo(9.6, 6.0475, -7.1, 6.355, -14.1, 3.075);
    plan.closeSubpath();
    SceneNode* deck = modernProfile(r, plan, 0.28, 0.04, light);
    const QVector3D euler = deck->eulerAngles();
    deck->setEulerAngles({float(pi / 2), euler.y(), euler.z()});
    deck->setPosition({deck->position().x(), 6.34f, 0});

    for (const float u : {-1.0f, 1.0f}) {
        historicStrake(r, 2.0, 5.37 * u, gold, 0.45);
        historicStrake(r, 4.8, 5.38 * u, dark, 0.42);
        railing(r, -10.2, 10.6, 6.5, 5 * u, 3.4, gold);
        // The discs face outboard on both sides.
        const QVector3D facing(0, u > 0 ? 0 : float(pi), 0);
        modernPiece(r, modernDisc(1.05, 24), modernPaint(QStringLiteral("#E7DDBF"), 0.55, 0),
                    {13.8f, 4.6f, 5.4f * u}, facing);
        modernPiece(r, modernDisc(0.44, 18), modernPaint(QStringLiteral("#282B2B"), 0.55, 0),
                    {14.1f, 4.6f, 5.43f * u}, facing);
    }

    modernPiece(r, box(4.7, 2.25, 7.0, 0.18), dark, {-11.6f, 8.0f, 0});
    modernProfile(r,
                  roof(-14.75, 9.65, 9.85, -8.45, 9.38,
                       {{-13.49, 9.05}, {-12.482, 9.8}, {-10.718, 9.8}, {-9.71, 9.05}}),
                  8.0, 0.1, green);
    for (const float z : {-4.08f, 4.08f})
        rod(r, {-14.498f, 9.48f, z}, {-8.702f, 9.48f, z}, 0.07, gold);
    modernPiece(r, box(3.0, 1.15, 5.0, 0.138), dark, {-11.6f, 10.2f, 0});
    modernProfile(r,
                  roof(-13.9, 11.3, 11.5, -9.3, 11.03,
                       {{-12.98, 10.7}, {-12.244, 11.45}, {-10.956, 11.45}, {-10.22, 10.7}}),
                  6.0, 0.1, green);
    for (const float z : {-3.06f, 3.06f})
        rod(r, {-13.716f, 11.13f, z}, {-9.484f, 11.13f, z}, 0.07, gold);
    for (const float x : {-13.0f, -11.6f, -10.2f})
        modernPiece(r, box(0.42, 1.05, 7.1, 0.0504), gold, {x, 8.0f, 0});

    struct Mast {
        double x;
        double top;
        double width;
    };
    for (const Mast& m : {Mast{-8.8, 18.8, 5.2}, Mast{-4.1, 21.0, 6.2}, Mast{1.0, 23.1, 6.9},
                          Mast{6.3, 20.5, 6.0}, Mast{11.0, 17.6, 4.8}}) {
        const auto x = float(m.x);
        modernPiece(r, modernCone(0.16, 0.29, m.top - 6.3), dark, {x, float((m.top + 6.3) / 2), 0});
        fanCourse(r, m.x, 8.0, m.top - 0.8, m.width, cloth, dark, rope);
        rod(r, {x, float(m.top - 0.2), 0}, {x - 2.5f, 6.6f, -4.6f}, 0.05, rope);
        // The foremost mast flies no pennant.
        if (m.x < 8) {
            auto red = modernPaint(QStringLiteral("#9A3031"), 0.55, 0);
            red->doubleSided = true;
            SceneNode* pennant =
                modernPiece(r,
                            GeometryBuilders::extrusion(
                                path({{m.x, m.top}, {m.x + 1.8, m.top - 0.35}, {m.x, m.top - 0.7}}), 0),
                            red, {0, 0, 0.12f});
            PaperweightShipAnimation::tag(pennant, PaperweightShipAnimation::Part::sail);
        }
    }

    modernProfile(r, path({{-15.2, 1.5}, {-16.3, 0.5}, {-16.3, -2.1}, {-14.9, -1.4}}), 0.3, 0.08, dark);
    modernPiece(r, box(2.8, 0.5, 2.6, 0.06), dark, {5.1f, 6.7f, 0});
    for (const float x : {4.3f, 4.8f, 5.3f, 5.8f})
        rod(r, {x, 7.0f, -1.1f}, {x, 7.0f, 1.1f}, 0.055, gold);
    capstan(r, 11.5, 6.7, dark, gold);
    modernPiece(r, GeometryBuilders::sphere(0.6, 14), gold, {17.3f, 7.3f, 0})->setScale({1.7f, 0.8f, 0.65f});
    for (const float s : {-1.0f, 1.0f}) {
        rod(r, {17.6f, 7.2f, 0.3f * s}, {19.4f, 7.5f, 0.7f * s}, 0.07, gold);
        rod(r, {19.4f, 7.5f, 0.7f * s}, {20.1f, 8.4f, 0.9f * s}, 0.07, gold);
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
