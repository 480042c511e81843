// Going Merry: a small light-brown caravel with a dark blue band and pale ribs, one sail
// with the straw-hat skull and a red-striped aft sail, a cream cabin with a red roof and
// three fruit trees, white bow scrolls and a nodding sheep's-head figurehead.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> pirateMerry() {
    constexpr double pi = std::numbers::pi;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, QStringLiteral("#ad713e"), QStringLiteral("#f6e8c6"), 25, 9, 7);
    pirateBelt(r, 25, 9, 7, 0.56, 0.86, QStringLiteral("#303745"));
    pirateRig(r, {{2, 18}}, QStringLiteral("#f5ead5"), std::nullopt, true, 1, PirateEmblem::plainSkull, 11.3);
    pirateRig(r, {{-8, 12}}, QStringLiteral("#f8ead2"), QStringLiteral("#b6463e"), false, 1, std::nullopt,
              6.8);
    pirateCabin(r, -8.3, 7.6, QStringLiteral("#eadcb7"), QStringLiteral("#a94135"), 5.6);

    const HullSurface hull{25, 9, 4, -4, 7};
    for (const int u : {-1, 1}) {
        for (const double w : {-9.0, -5.0, -1.0, 3.0, 7.0}) {
            const double t = hull.station(w);
            const auto end = [&](double a) {
                return QVector3D(float(w), float(hull.height(t, a)),
                                 float(u * (hull.halfBeam(t) * HullSurface::outwardFraction(a) + 0.08)));
            };
            cable(r, {end(0.45), end(0.94)}, 0.12, paint(QStringLiteral("#e4dbc1"), 0.88));
        }
        const QPainterPath scroll = path({{7, 5.8},
                                          {10, 6.1},
                                          {12, 8.8},
                                          {14.2, 9.1},
                                          {14.6, 7.7},
                                          {13.4, 7.1},
                                          {12.8, 8},
                                          {11.8, 7},
                                          {10.4, 5},
                                          {7, 5}});
        extrudedPart(r, scroll, 0.38, 0.15, paint(QStringLiteral("#efe7d0"), 0.55))
            ->setPosition(QVector3D(0, 0, 3.9f * float(u)));
    }

    const std::size_t figurehead = r.children().size();
    QPainterPath neck;
    neck.moveTo(10.5, 3);
    neck.cubicTo(13.8, 3.2, 12.6, 8.7, 15.1, 9);
    neck.lineTo(16.6, 8.2);
    neck.cubicTo(15.5, 5, 15, 2.6, 12, 2.4);
    neck.closeSubpath();
    extrudedPart(r, neck, 2.2, 0.35, paint(QStringLiteral("#f1e6c7"), 0.55));
    placedPart(r, GeometryBuilders::sphere(1.95, 28), paint(QStringLiteral("#f8efcf"), 0.55), {15.7f, 9, 0},
               {}, QVector3D(1.18f, 0.92f, 0.88f));
    placedPart(r, GeometryBuilders::sphere(1.1, 20), paint(QStringLiteral("#e8d6af"), 0.55),
               {17.4f, 8.35f, 0}, {}, QVector3D(1.1f, 0.72f, 0.9f));
    pirateEyes(r, 16.2, 9.45, 1.63, false);
    for (const int s : {-1, 1}) {
        QList<QPointF> outer;
        QList<QPointF> inner;
        const QPointF centre(14.5, 9.35);
        for (int i = 0; i <= 36; ++i) {
            const double a = i / 36.0 * pi * 3.1;
            const double rho = (1 - 0.83 * i / 36) * 1.3;
            const QPointF direction(std::cos(a), std::sin(a));
            outer.append(centre + (rho + 0.15) * direction);
            inner.prepend(centre + std::max(rho - 0.15, 0.03) * direction);
        }
        extrudedPart(r, path(outer + inner), 0.35, 0.08, paint(QStringLiteral("#bd965c"), 0.55))
            ->setPosition(QVector3D(0, 0, 1.8f * float(s)));
        placedPart(r, modernDisc(0.19, 12), paint(QStringLiteral("#8b7658"), 0.55),
                   {17.9f, 8.6f, 0.9f * float(s)}, {0, s < 0 ? float(pi) : 0, 0});
    }
    PaperweightShipAnimation::tag(pirateJoint(r, figurehead, {12.6f, 5, 0}),
                                  PaperweightShipAnimation::Part::figurehead);

    struct Tree {
        double x, z;
    };
    for (const Tree tree : {Tree{-10, -2.3}, Tree{-7.8, -2.5}, Tree{-9, 2.2}}) {
        const auto x = float(tree.x), z = float(tree.z);
        placedPart(r, modernCone(0.18, 0.3, 2.2), paint(QStringLiteral("#88643b"), 0.55), {x, 10.3f, z});
        placedPart(r, GeometryBuilders::sphere(1.25, 20), paint(QStringLiteral("#4b863c"), 0.55),
                   {x, 11.8f, z}, {}, QVector3D(1.1f, 0.9f, 1));
        for (const QPointF fruit : {QPointF(-0.65, 0.3), QPointF(0.45, 0.65), QPointF(0.3, -0.55)}) {
            placedPart(r, GeometryBuilders::sphere(0.32, 12), paint(QStringLiteral("#e89c32"), 0.55),
                       {float(tree.x + fruit.x()), 12, float(tree.z + fruit.y())});
        }
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
