// The two submarines on one hoop-ringed body: the blue one dressed as a shark, and the
// yellow polar one with its tall two-deck tower and smiling emblems.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <algorithm>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

constexpr float submarineSides[] = {-1, 1};

QVector3D outward(float side) {
    return {0, side < 0 ? piFloat : 0, 0};
}

struct SubPaints {
    std::shared_ptr<Material> hull;
    std::shared_ptr<Material> dark;
};

void sharkDress(SceneNode& r, const SubPaints& p) {
    QPainterPath dorsal;
    dorsal.moveTo(-4, 4.5);
    dorsal.cubicTo(-4.5, 7, -5.6, 9, -4.2, 11);
    dorsal.cubicTo(-1.4, 10, -0.7, 5.3, 3.5, 4.7);
    dorsal.closeSubpath();
    extrudedPart(r, dorsal, 1.1, 0.2, p.dark);
    extrudedPart(r, path({{-13, 1}, {-18, 6}, {-16.4, 0.5}, {-18, -4.3}, {-13, -1}}), 1.0, 0.2, p.hull);
    placedPart(r, modernCone(2, 2, 0.55), p.dark, {6, 4.6f, 0});
    placedPart(r, GeometryBuilders::sphere(1.8, 28), paint(QStringLiteral("#8BC0D0"), 0.16, 0.35),
               {6, 4.8f, 0});

    for (const float v : submarineSides) {
        SceneNode* fin =
            extrudedPart(r, path({{-3, 1}, {2, 0.3}, {-1, -0.6}, {-5, -0.3}}), 4.0, 0.18, p.hull);
        fin->setPosition({fin->position().x(), fin->position().y(), 4.5f * v});
        fin->setEulerAngles({fin->eulerAngles().x(), 0.25f * v, fin->eulerAngles().z()});
        placedPart(r, modernDisc(1.05, 24), paint(QStringLiteral("#F2F5F4"), 0.55), {11.7f, 2.35f, 3.65f * v},
                   outward(v));
        placedPart(r, modernDisc(0.45, 18), p.dark, {11.95f, 2.35f, 3.72f * v}, outward(v));
        specialTube(r, {{7.5f, -0.2f, 3.9f * v}, {11, -0.55f, 3.65f * v}, {14, -0.1f, 2.4f * v}},
                    {0.22, 0.25, 0.12}, p.dark, 10);
        for (const double x : modernRow(8, 14, 1.5)) {
            placedPart(r, modernCone(0.4, 0, 0.9), paint(QStringLiteral("#FFF5DD"), 0.55),
                       QVector3D(float(x), -0.45f, float(v * (4.3 - 0.26 * std::max(x - 9, 0.0)))));
        }
    }
}

void polarTower(SceneNode& r, const SubPaints& p) {
    placedPart(r, boxPart(8.5, 4.5, 5.8, BoxChamfer::own(1.0)), p.hull, {-2, 6.2f, 0});
    placedPart(r, boxPart(9.2, 0.45, 6.6), p.dark, {-2, 8.5f, 0});
    for (const float o : submarineSides) {
        for (const float x : {-4.8f, -2.7f, -0.6f, 1.5f})
            placedPart(r, boxPart(1.1, 1.25, 0.15), paint(QStringLiteral("#1E4E67"), 0.18),
                       {x, 7.1f, 2.95f * o});
    }
    const auto lowerDeck = paint(QStringLiteral("#D3AE38"), 0.55);
    placedPart(r, boxPart(8.8, 0.45, 6.4), lowerDeck, {-2, 8.8f, 0});
    specialRailing(r, -2, 8.8, 3.2, 8.8, lowerDeck);

    extrudedPart(r, path({{-5, 8.9}, {1.5, 8.9}, {0.2, 12.3}, {-4.7, 12.3}}), 4.6, 0.45, p.hull)->name =
        QStringLiteral("polar-tang-raised-bridge");
    for (const float u : submarineSides) {
        for (const float x : {-3.7f, -1.8f, 0.1f})
            placedPart(r, boxPart(1.3, 1.3, 0.15), paint(QStringLiteral("#1B536D"), 0.15),
                       {x, 11, 2.37f * u});
    }
    const auto upperDeck = paint(QStringLiteral("#D3AE38"), 0.55);
    placedPart(r, boxPart(6.7, 0.45, 5.3), upperDeck, {-2, 12.5f, 0});
    specialRailing(r, -2, 12.5, 2.65, 6.7, upperDeck);

    placedPart(r, modernCone(1.8, 1.8, 0.55), p.hull, {7, 5, 0});
    placedPart(r, modernTorus(1.5, 0.15, 24, 6), p.dark, {7, 5.35f, 0}, {piFloat / 2, 0, 0});
    placedPart(r, modernCone(0.24, 0.34, 11), p.hull, {-3.8f, 18.2f, 0});
    placedPart(r, modernCone(0.2, 0.3, 8.5), p.hull, {-0.5f, 16.9f, 0});
    placedPart(r, modernCone(0.29, 0.29, 0.8), p.dark, {-3.8f, 23.7f, 0});
    placedPart(r, boxPart(4, 0.65, 9), p.hull, {-14.5f, 1, 0});
    placedPart(r, boxPart(2.2, 5, 0.7), p.hull, {-14.5f, 1, 0});
    placedPart(r, boxPart(0.45, 0.7, 9.2), paint(QStringLiteral("#EFE6CF"), 0.55), {-16.3f, 1, 0});
    for (const float x : {-6.0f, -3.0f, 0.0f, 3.0f})
        placedPart(r, modernCone(0.6, 0.6, 3.8), p.dark, {x, -2.7f, -1.8f}, {0, 0, piFloat / 2});

    for (const float m : submarineSides) {
        placedPart(r, modernDisc(1.6, 24), paint(QStringLiteral("#191D25"), 0.55), {-2, 1.3f, 4.77f * m},
                   outward(m));
        placedPart(r, modernTorus(1.0, 0.15, 24, 6), p.hull, {-2, 1.3f, 4.83f * m});
        // Turned like the emblem disc, or the −z eyes would show their backs.
        for (const float dx : {-0.38f, 0.38f})
            placedPart(r, modernDisc(0.13, 10), p.hull, {dx - 2, 1.65f, 4.85f * m}, outward(m));
        specialTube(r, {{-2.55f, 1.12f, 4.86f * m}, {-2, 0.72f, 4.86f * m}, {-1.45f, 1.12f, 4.86f * m}},
                    {0.1, 0.1, 0.1}, p.hull, 8);
    }
}

} // namespace

std::unique_ptr<SceneNode> specialSubmarine(bool shark) {
    const auto pick = [shark](const char* sharkHex, const char* polarHex) {
        return QString::fromLatin1(shark ? sharkHex : polarHex);
    };
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const SubPaints p{paint(pick("#427FAD", "#EAC52E"), 0.38), paint(pick("#263D59", "#333A42"), 0.55)};
    const auto lower = shark ? p.dark : paint(QStringLiteral("#F2E8CC"), 0.55);

    specialRoundHull(
        r, {{-16, 0.15}, {-14, 2.5}, {-10, 4.1}, {-5, 4.6}, {4, 4.6}, {10, 4.15}, {14, 2.8}, {16.6, 0.15}},
        0.7, p.hull, lower, 1.0);
    for (const auto& [x, ring] : {std::pair{-10.0f, 4.15}, {-4.0f, 4.65}, {4.0f, 4.65}, {10.0f, 4.2}}) {
        placedPart(r, modernTorus(ring, 0.085, 32, 6), paint(pick("#83A9BD", "#B99436"), 0.55, 0.3),
                   {x, 0.7f, 0}, {0, piFloat / 2, 0});
    }
    const QList<double> stations{-8, -3, 2, 7};
    specialPortholes(r, stations, 1.2, 4.55, QStringLiteral("#253F55"));
    for (const float s : submarineSides) {
        cable(r, {{-9, 3.4f, 3.1f * s}, {8, 3.4f, 3.1f * s}}, 0.14, paint(pick("#8BB1C4", "#E3BE35"), 0.88));
        for (const double x : stations) {
            placedPart(r, modernTorus(0.79, 0.13, 20, 6), paint(pick("#ABBFC6", "#B69739"), 0.55, 0.6),
                       QVector3D(float(x), 1.2f, 4.66f * s));
        }
    }
    if (shark)
        sharkDress(r, p);
    else
        polarTower(r, p);
    specialScrew(r, shark ? -16.7 : -16.2, 0.7, 2.2, QStringLiteral("#C2A461"));
    return root;
}

} // namespace tallix::PaperweightShipBuilders
