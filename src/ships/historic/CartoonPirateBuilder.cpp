// The chunky toy pirate ship: skull sail, crow's nest, portholes and a waving flag.
#include "scene/GeometryBuilders.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> cartoonPirate() {
    constexpr double pi = std::numbers::pi;
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto hullWood = woodMaterial(QStringLiteral("#A16436"));
    const auto dark = woodMaterial(QStringLiteral("#5F3B25"));
    const auto gold = modernPaint(QStringLiteral("#D4AB55"), 0.38, 0.45);
    const auto slate = modernPaint(QStringLiteral("#27333A"), 0.32, 0);
    const auto skull = textured(skullSail(), 0.8);
    const auto flagCloth = textured(pirateFlag(), 0.9);

    const QList<SmallBoatStation> stations{
        {-11.7, 6.5, 0.0, 3.3},  {-10.4, 5.8, -2.3, 4.3}, {-7.0, 5.1, -4.5, 5.0}, {-3.0, 4.9, -5.2, 5.2},
        {2.0, 5.0, -5.15, 5.15}, {6.5, 5.3, -4.4, 4.6},   {9.8, 6.2, -2.4, 3.25}, {12.8, 7.2, 0.5, 0.4}};
    smallBoatHull(r, stations, hullWood, dark);

    struct Course {
        float offset;
        double radius;
        const std::shared_ptr<Material>& material;
    };
    const Course courses[] = {{0.12f, 0.17, dark}, {-1.4f, 0.12, gold}, {0.95f, 0.095, dark}};
    struct Porthole {
        float x;
        float e;
    };
    for (const float S : {-1.0f, 1.0f}) {
        const auto at = [S](const SmallBoatStation& s, float offset) {
            return QVector3D(float(s.x), float(s.top) + offset, S * float(s.halfBeam));
        };
        for (qsizetype i = 0; i + 1 < stations.size(); ++i) {
            for (const Course& course : courses)
                rod(r, at(stations[i], course.offset), at(stations[i + 1], course.offset), course.radius,
                    course.material);
            rod(r, at(stations[i], 0), at(stations[i], 0.95f), 0.11, dark);
        }
        for (const Porthole p :
             {Porthole{-7.2f, 4.55f}, Porthole{-3.0f, 4.87f}, Porthole{1.4f, 4.85f}, Porthole{5.7f, 4.36f}}) {
            modernPiece(r, modernCone(0.74, 0.74, 0.48), dark, {p.x, 1.45f, S * (p.e + 0.13f)},
                        {float(pi / 2), 0, 0});
            portholes(r, {p.x}, 1.45, S * (p.e + 0.38f), 0.63, slate);
        }
    }

    modernProfile(r, path({{-10.4, 5.7}, {-4.6, 5.2}, {-4.6, 8.5}, {-10.4, 8.8}}), 8.2, 0.26, hullWood);
    QPainterPath roof;
    roof.moveTo(-11, 8.65);
    roof.cubicTo(-9.1, 9.8, -5.8, 9.6, -4, 8.5);
    roof.lineTo(-4, 8.15);
    roof.cubicTo(-5.8, 9.15, -9.1, 9.35, -11, 8.3);
    roof.closeSubpath();
    modernProfile(r, roof, 9.2, 0.12, dark);
    for (const float G : {-1.0f, 1.0f}) {
        for (const float h : {-9.0f, -7.5f, -6.0f}) {
            modernPiece(r, GeometryBuilders::box(0.9, 1.15, 0.12, 0.0144, 2), gold, {h, 7.45f, 4.15f * G});
            modernPiece(r, GeometryBuilders::box(0.68, 0.91, 0.13, 0.0156, 2),
                        modernPaint(QStringLiteral("#59787A"), 0.28, 0), {h, 7.45f, 4.23f * G});
            rod(r, {h, 7.0f, 4.32f * G}, {h, 7.9f, 4.32f * G}, 0.045, gold);
            rod(r, {h - 0.34f, 7.45f, 4.32f * G}, {h + 0.34f, 7.45f, 4.32f * G}, 0.045, gold);
        }
        for (const float x : {-10.0f, -5.2f})
            rod(r, {x, 5.1f, 3.8f * G}, {x, 6.0f, 4.6f * G}, 0.14, gold);
    }

    modernPiece(r, modernCone(0.42, 0.52, 17.7), dark, {0, 13.85f, 0});
    auto rig = std::make_unique<SceneNode>();
    rig->name = QStringLiteral("classic-square-rig");
    rig->setPosition({0.2f, 12.7f, 0});
    rig->setEulerAngles({0, float(pi / 2 - 0.35), 0});
    SceneNode* pivot = r.addChild(std::move(rig));
    craftedSail(*pivot, 0, 0, 11.4, 8.5, skull, 1.482);
    modernPiece(*pivot, GeometryBuilders::cone(0.1, 0.14, 12, 16), dark, {0, 4.25f, 0}, {0, 0, float(pi / 2)})
        ->name = QStringLiteral("square-yard");
    for (const float s : {-1.0f, 1.0f})
        cable(*pivot, {{0, 4.9f, 0}, {5.472f * s, 4.25f, 0.05f}}, 0.04, dark);

    modernPiece(r, modernCone(1.6, 1.15, 1.2), hullWood, {0, 20, 0});
    modernPiece(r, modernTorus(1.6, 0.13, 24, 6), gold, {0, 20.6f, 0}, {float(pi / 2), 0, 0});

    QList<QVector3D> flagPoints;
    QList<QVector2D> flagUVs;
    QList<quint32> flagIndices;
    for (int i = 0; i <= 3; ++i) {
        const double t = i / 3.0;
        for (int j = 0; j <= 12; ++j) {
            const double s = j / 12.0;
            // The wave grows from the hoist at the mast to the fly.
            flagPoints.append(QVector3D(float(0.4 + 3 * s),
                                        float(21.2 + 1.7 * t + 0.13 * s * std::sin(2 * pi * s)),
                                        float(0.2 + 0.6 * s * std::sin(2.2 * pi * s))));
            flagUVs.append(QVector2D(float(s), float(1 - t)));
        }
    }
    for (quint32 i = 0; i < 3; ++i) {
        const quint32 p = 13 * i;
        for (quint32 j = 0; j < 12; ++j)
            flagIndices << p + j << p + j + 1 << p + j + 13 << p + j + 1 << p + j + 14 << p + j + 13;
    }
    SceneNode* flag = modernPiece(r, smoothMesh(flagPoints, flagUVs, flagIndices), flagCloth, {});
    PaperweightShipAnimation::tag(flag, PaperweightShipAnimation::Part::flag);

    rod(r, {0, 22.2f, 0}, {-11, 6, -4.5f}, 0.065, dark);
    rod(r, {0, 22.2f, 0}, {12, 5.7f, 0}, 0.065, dark);
    rod(r, {-1, 6.3f, 0}, {17, 8.8f, 0}, 0.2, dark);
    rod(r, {0, 19, 0}, {16.7f, 8.8f, 0}, 0.055, dark);
    modernPiece(r, GeometryBuilders::sphere(1, 20), gold, {13.1f, 5.9f, 0});
    for (const float z : {-2.8f, 2.8f})
        modernPiece(r, GeometryBuilders::box(1.1, 0.4, 1.1, 0.048, 2), dark, {7, 5.7f, z});

    // The anchor hangs on the +z side of the bow only.
    constexpr float az = 3.65f;
    rod(r, {9.5f, 4.4f, az}, {9.5f, 1.9f, az}, 0.14, gold);
    rod(r, {8.6f, 4.0f, az}, {10.4f, 4.0f, az}, 0.13, gold);
    for (const float end : {8.3f, 10.7f}) {
        rod(r, {9.5f, 1.9f, az}, {end, 2.65f, az}, 0.16, gold);
        modernPiece(r, GeometryBuilders::sphere(0.25, 12), gold, {end, 2.65f, az});
    }

    modernProfile(r, path({{-11.6, 1.3}, {-13.0, 1.5}, {-12.8, -2.7}, {-11.1, -3.1}}), 0.7, 0.2, dark);
    const QVector3D hub(-3.3f, 6.6f, 0.2f);
    modernPiece(r, modernTorus(0.75, 0.12, 20, 6), gold, hub);
    for (int j = 0; j < 6; ++j) {
        const double a = 2 * pi * j / 6;
        rod(r, hub, hub + QVector3D(float(std::cos(a)), float(std::sin(a)), 0), 0.07, dark);
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
