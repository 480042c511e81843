// The serpent-drawn pagoda ship: a red hull carrying a three-storey pagoda, towed by two
// swaying green sea serpents.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

// A storey's roof seen from the side: two curved eaves sweeping up to the ridge.
QPainterPath roofOutline(double f, double y0) {
    QPainterPath outline;
    outline.moveTo(-0.5 * f, y0 + 1.1);
    outline.cubicTo(-0.4 * f, y0 - 0.5, -0.16 * f, y0 + 2.7, 0, y0 + 3);
    outline.cubicTo(0.16 * f, y0 + 2.7, 0.4 * f, y0 - 0.5, 0.5 * f, y0 + 1.1);
    outline.lineTo(0.5 * f, y0 + 0.3);
    outline.lineTo(-0.5 * f, y0 + 0.3);
    outline.closeSubpath();
    return outline;
}

} // namespace

std::unique_ptr<SceneNode> specialPerfumeYuda() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto wall = paint(QStringLiteral("#AA3341"), 0.55);
    const auto serpent = paint(QStringLiteral("#518D61"), 0.55);

    specialHull(r, QStringLiteral("#A72C3A"), 11, 24, QStringLiteral("#D8AF60"));
    struct Storey {
        double y, f, h;
    };
    for (const Storey storey : {Storey{7, 14, 3}, Storey{11, 11, 3}, Storey{15, 8, 2.5}}) {
        const double y = storey.y;
        const double f = storey.f;
        const double h = storey.h;
        placedPart(r, boxPart(f - 3, h, 0.65 * f), wall, at(-4, y, 0));
        SceneNode* roof = extrudedPart(r, roofOutline(f, y + h / 2), 0.85 * f, 0.15,
                                       paint(QStringLiteral("#273F38"), 0.55));
        roof->setPosition({-4, roof->position().y(), roof->position().z()});
        const auto balcony = paint(QStringLiteral("#D2AD62"), 0.55);
        placedPart(r, boxPart(f - 1, 0.45, 0.75 * f), balcony, at(-4, y - h / 2, 0));
        specialRailing(r, -4, y - h / 2, 0.375 * f, f - 1, balcony);
        for (const double s : {-1.0, 1.0}) {
            for (const double a : modernRow(-0.3 * f, 0.3 * f, 1.4))
                placedPart(r, modernCone(0.12, 0.12, h), paint(QStringLiteral("#E1BD72"), 0.55),
                           at(a - 4, y, 0.33 * f * s));
        }
    }
    placedPart(r, modernCone(0, 0.8, 3.4), paint(QStringLiteral("#D8B860"), 0.55, 0.3), {-4, 21.3f, 0});

    for (const double g : {-1.0, 1.0}) {
        const qsizetype from = qsizetype(r.children().size());
        const auto point = [g](int i) {
            const double u = i / 11.0;
            return std::array<double, 3>{13 * u + 7, 2.4 * u + 1.2 * std::sin(1.7 * std::numbers::pi * u) + 2,
                                         g * (1.3 * u + 4.2)};
        };
        QList<QVector3D> body;
        QList<double> radii;
        for (int i = 0; i <= 11; ++i) {
            const auto [x, y, z] = point(i);
            body.append(at(x, y, z));
            radii.append(1.1 + 0.065 * i);
        }
        specialTube(r, body, radii, serpent, 20);
        for (int i = 1; i <= 9; i += 2) {
            const auto [x, y, z] = point(i);
            placedPart(r, GeometryBuilders::sphere(1, 20), paint(QStringLiteral("#96AD76"), 0.55),
                       at(x, y - 0.95, z), {}, QVector3D(1.3f, 0.35f, 0.9f));
        }
        placedPart(r, GeometryBuilders::sphere(2.5, 28), serpent, at(20, 5.2, 5.5 * g), {},
                   QVector3D(1.4f, 0.85f, 0.9f));
        placedPart(r, GeometryBuilders::sphere(1.8, 28), paint(QStringLiteral("#97AC72"), 0.55),
                   at(21.7, 4.7, 5.5 * g), {}, QVector3D(1.3f, 0.4f, 1));
        placedPart(r, GeometryBuilders::sphere(0.65, 20), paint(QStringLiteral("#F8EBC5"), 0.55),
                   at(21.5, 6, 6.9 * g));
        placedPart(r, GeometryBuilders::sphere(0.3, 14), paint(QStringLiteral("#161B20"), 0.55),
                   at(21.5, 6, 7.3 * g));
        for (const double x : {21.0, 22.4})
            placedPart(r, modernCone(0.12, 0.4, 1.5), paint(QStringLiteral("#F7EAC5"), 0.55),
                       at(x, 3.5, 6.7 * g));
        placedPart(r, boxPart(2, 0.3, 0.5), paint(QStringLiteral("#D83C47"), 0.55), at(23.6, 4.9, 5.5 * g));
        PaperweightShipAnimation::tag(
            specialMovingPart(r, from, at(8, 2, 4.2 * g), QStringLiteral("bow-serpent-facing-positive-x")),
            PaperweightShipAnimation::Part::serpent);
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
