// The Marine warship: a three-masted navy ship with two rows of guns a side, a railed cream
// deckhouse aft and the gull-and-anchor emblem on its lower sails. Garp's carries a dog's
// head with a bone at the bow; the plain one a cream prow plate.
#include "ships/special/SpecialPictures.h"
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

// A point on the side of the 31 × 12 special hull at x, a fraction u of the way from keel to
// deck, on side s.
QVector3D gunPortPoint(double x, double u, double s) {
    const double t = (x + 15.5) * 0.03125;
    double b = 0;
    double w = 0;
    if (t < 0.48) {
        b = std::max(t, 0.0);
        w = 0.68 + 0.32 * std::sin((b / 0.48) * pi * 0.5);
    } else {
        b = std::min(t, 1.0);
        w = std::pow(std::max(std::cos(((b - 0.48) / 0.52) * pi * 0.5), 0.0), 0.68) * 0.975 + 0.025;
    }
    const double px = 32 * b - 15.5;
    const double bow = std::max(1 - 3.2 * b, 0.0);
    const double stern = std::max((b - 0.7) / 0.3, 0.0);
    const double deck = 5 + 3 * bow * bow + 1.5 * stern * stern;
    const double keel = -4 + 1.6 * std::pow(std::abs(2 * b - 1), 3);
    const double uc = std::clamp(u, 0.0, 1.0);
    const double y = keel + uc * (deck - keel);
    const double z = s * 6 * w * std::cos(std::asin(std::pow(1 - uc, 1.1764705882352942)));
    return {float(px), float(y), float(z)};
}

} // namespace

std::unique_ptr<SceneNode> specialMarine(bool garp) {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto navy = paint(QStringLiteral("#3C6A8E"), 0.55);
    const auto cream = paint(QStringLiteral("#EFEADB"), 0.55);

    specialHull(r, QStringLiteral("#47769A"), 12, 31, QStringLiteral("#F0EEE0"));
    placedPart(r, boxPart(8, 6, 9.5, BoxChamfer::own(0.4)), cream, {-10, 8, 0});
    placedPart(r, boxPart(9, 0.45, 10.5), cream, {-10, 8.5f, 0});
    specialRailing(r, -10, 8.5, 10.5 * 0.5, 9, cream);
    placedPart(r, boxPart(9, 0.5, 10.5), navy, {-10, 11.3f, 0});
    for (const float s : {-1.0f, 1.0f}) {
        for (const float x : {-12.0f, -9.5f, -7.0f})
            placedPart(r, boxPart(1.4, 1.8, 0.15), paint(QStringLiteral("#254B64"), 0.55), {x, 9, 4.85f * s});
    }
    const auto emblemCloth = pictureCloth(marineEmblemPicture(), 0.85, QStringLiteral("#EFEADB"));
    struct Mast {
        double x, h;
    };
    for (const Mast m : {Mast{-6, 17}, Mast{2, 21}, Mast{9, 16}}) {
        const auto x = float(m.x);
        placedPart(r, modernCone(0.42, 0.52, m.h), paint(QStringLiteral("#806444"), 0.55),
                   {x, float(0.5 * m.h + 5), 0});
        SceneNode* rig = specialRigNode(r, m.x);
        craftedSail(*rig, 0, 0.55 * m.h + 5, 8, 7, emblemCloth, 1.04);
        craftedSail(*rig, 0, 0.83 * m.h + 5, 5.5, 3.2, cream, 0.7150000000000001);
        placedPart(*rig, boxPart(8.7, 0.35, 0.35), paint(QStringLiteral("#806444"), 0.55),
                   {0, float(0.55 * m.h + 8.5), 0});
        placedPart(*rig, boxPart(6.2, 0.3, 0.3), paint(QStringLiteral("#806444"), 0.55),
                   {0, float(0.83 * m.h + 6.6), 0});
        const auto top = float(0.92 * m.h + 5);
        for (const float s : {-1.0f, 1.0f}) {
            for (const float dx : {-4.5f, 4.5f}) {
                cable(r, {QVector3D(x, top, 0), QVector3D(x + dx, 5.4f, 4.6f * s)}, 0.055,
                      paint(QStringLiteral("#77634c"), 0.88));
            }
        }
    }
    for (const double s : {-1.0, 1.0}) {
        for (int k = 0; k < 6; ++k) {
            for (const double u : {0.42, 0.72}) {
                const QVector3D port = gunPortPoint(-10 + 4 * k, u, s);
                placedPart(r, boxPart(1.5, 1.3, 0.25), paint(QStringLiteral("#293344"), 0.55), port);
                // Turned by the side, so the narrow muzzle points away from the hull.
                placedPart(r, modernCone(0.4, 0.5, 2.2), paint(QStringLiteral("#4C5156"), 0.55, 0.3),
                           port + QVector3D(0, 0, float(0.8 * s)), {float(s * pi / 2), 0, 0});
            }
        }
    }
    if (garp) {
        const auto head = qsizetype(r.children().size());
        const auto ink = QStringLiteral("#29313A");
        placedPart(r, GeometryBuilders::sphere(3.8, 32), paint(QStringLiteral("#F4E9D6"), 0.55), {15, 7, 0});
        placedPart(r, GeometryBuilders::sphere(2, 28), paint(QStringLiteral("#D6B88C"), 0.55), {18, 6.2f, 0},
                   {}, QVector3D(1.4f, 0.8f, 1));
        placedPart(r, GeometryBuilders::sphere(0.9, 20), paint(ink, 0.55), {20.3f, 6.8f, 0});
        for (const float z : {-2.7f, 2.7f}) {
            placedPart(r, GeometryBuilders::sphere(1.8, 28), paint(QStringLiteral("#A98563"), 0.55),
                       {13.4f, 8.3f, z}, {}, QVector3D(0.6f, 1.5f, 0.8f));
            placedPart(r, GeometryBuilders::sphere(0.45, 12), paint(ink, 0.55), {17.2f, 8.3f, 0.5f * z});
        }
        placedPart(r, boxPart(0.8, 0.8, 8), cream, {18.7f, 5.7f, 0});
        for (const float z : {-4.0f, 4.0f})
            placedPart(r, GeometryBuilders::sphere(0.8, 20), cream, {18.7f, 5.7f, z});
        placedPart(r, modernTorus(3.2, 0.3, 28, 8), navy, {12.9f, 6.8f, 0}, {0, float(pi / 2), 0});
        PaperweightShipAnimation::tag(
            specialMovingPart(r, head, {13, 5, 0}, QStringLiteral("bow-dog-head-facing-positive-x")),
            PaperweightShipAnimation::Part::figurehead);
    } else {
        extrudedPart(r, path({{13, 5}, {17, 11}, {19, 10}, {17, 4}}), 2.5, 0.7, cream);
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
