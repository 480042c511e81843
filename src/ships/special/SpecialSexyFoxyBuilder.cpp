// Sexy Foxy: a red-brown one-master with a fox's head at the bow, a pink deckhouse on a
// railed terrace, a swinging bushy tail, and grey ball-ended struts under the bow.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {} // namespace

std::unique_ptr<SceneNode> specialSexyFoxy() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto pink = paint(QStringLiteral("#B16A9C"), 0.55);
    const auto fox = paint(QStringLiteral("#9D503F"), 0.55);

    specialHull(r, QStringLiteral("#9D503F"), 13, 28, QStringLiteral("#DAB34F"));
    placedPart(r, boxPart(11, 5, 11), pink, {-6, 8, 0});
    extrudedPart(r, path({{-12.5, 10.5}, {-6, 14.7}, {0.5, 10.5}}), 12, 0.2,
                 paint(QStringLiteral("#7A435F"), 0.55));
    const auto terrace = paint(QStringLiteral("#DAB34F"), 0.55);
    placedPart(r, boxPart(12, 0.45, 12.3), terrace, {-6, 7, 0});
    // Posts from x −12 to 0, offsets from the terrace's centre at x −6.
    specialRailing(r, -6, 7, 12.3 * 0.5, 12, {-6, -4.5, -3, -1.5, 0, 1.5, 3, 4.5, 6}, terrace);
    specialRig(r, -2, 20, QStringLiteral("#EEE3CD"), 13);

    placedPart(r, GeometryBuilders::sphere(4, 32), fox, {14, 8, 0}, {}, QVector3D(1.1f, 1.1f, 1));
    placedPart(r, GeometryBuilders::sphere(1.8, 28), paint(QStringLiteral("#E5B77C"), 0.55), {17.5f, 6.8f, 0},
               {}, QVector3D(1.7f, 0.8f, 1));
    placedPart(r, GeometryBuilders::sphere(0.7, 20), paint(QStringLiteral("#33292B"), 0.55), {20, 7.2f, 0});
    for (const double s : {-1.0, 1.0}) {
        // Each ear leans about z with its side's sign.
        placedPart(r, modernCone(0, 1.6, 6), fox, at(14, 12.7, 2.5 * s), at(0, 0, 0.15 * s));
        SceneNode* inner = extrudedPart(r, path({{13, 11}, {13.6, 15}, {15.6, 11.4}}), 0.3, 0.05,
                                        paint(QStringLiteral("#E5B77C"), 0.55));
        inner->setPosition({inner->position().x(), inner->position().y(), float(2.7 * s)});
        placedPart(r, GeometryBuilders::sphere(0.65, 20), paint(QStringLiteral("#242327"), 0.55),
                   at(17, 9, 1.7 * s));
        placedPart(r, boxPart(5.5, 0.7, 1.8), paint(QStringLiteral("#E9C48A"), 0.55), at(-6, 11, 5.8 * s));
    }
    placedPart(r, modernCone(0, 1.4, 5), pink, {-10, 13, 0});

    const qsizetype tail = qsizetype(r.children().size());
    placedPart(r, GeometryBuilders::sphere(3.4, 28), fox, {-16, 7, 0}, {}, QVector3D(1.2f, 1.5f, 0.7f));
    placedPart(r, GeometryBuilders::sphere(2, 28), paint(QStringLiteral("#F0D8B0"), 0.55), {-17, 11, 0}, {},
               QVector3D(0.8f, 1.2f, 0.7f));
    PaperweightShipAnimation::tag(specialMovingPart(r, tail, {-14, 5, 0}),
                                  PaperweightShipAnimation::Part::serpent);

    for (const double s : {-1.0, 1.0}) {
        const double z = 5.4 * s;
        placedPart(r, modernCone(0.18, 0.18, 3.5), paint(QStringLiteral("#5B5C5A"), 0.55), at(12, 1.5, z));
        placedPart(r, GeometryBuilders::sphere(1.6, 20), paint(QStringLiteral("#686C6D"), 0.55),
                   at(12, -0.7, z));
        for (const double x : {10.8, 12.0, 13.2})
            placedPart(r, GeometryBuilders::sphere(0.6, 12), paint(QStringLiteral("#686C6D"), 0.55),
                       at(x, -1.8, z));
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
