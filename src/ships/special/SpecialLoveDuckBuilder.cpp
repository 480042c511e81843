// Miss Love Duck: a pink one-master whose bow rises into a nodding white duck, with
// feathered wings along both sides.
#include "ships/special/SpecialEyePair.h"
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

std::unique_ptr<SceneNode> specialLoveDuck() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    const auto pink = paint(QStringLiteral("#E99CB5"), 0.55);
    // The neck tube turns this double-sided for the head and the feathers as well.
    const auto white = paint(QStringLiteral("#F6EDE6"), 0.55);

    specialHull(r, QStringLiteral("#D87B9C"), 11, 28, QStringLiteral("#F3CAD5"));
    specialRig(r, -3, 17, QStringLiteral("#F9DBE2"), 13);
    placedPart(r, boxPart(7, 4, 8), pink, {-8, 7, 0});

    const qsizetype head = qsizetype(r.children().size());
    specialTube(r, {{11, 4.5f, 0}, {10.2f, 7.2f, 0}, {11, 10.2f, 0}, {13.4f, 12, 0}}, {2.4, 1.8, 1.55, 2.2},
                white, 24);
    placedPart(r, GeometryBuilders::sphere(3.6, 32), white, {14, 12.5f, 0});
    placedPart(r, GeometryBuilders::sphere(1.8, 28), paint(QStringLiteral("#E6AF4A"), 0.55), {17, 11.9f, 0},
               {}, QVector3D(1.7f, 0.45f, 1.15f));
    placedPart(r, GeometryBuilders::sphere(1.5, 24), paint(QStringLiteral("#D49B3B"), 0.55),
               {17.1f, 11.4f, 0}, {}, QVector3D(1.65f, 0.2f, 1.2f));
    // The eyes' centres lie on the head's surface, so they show.
    specialEyePair(r, 16.033, 13.72, 2.711, 0.6, 12);
    placedPart(r, GeometryBuilders::sphere(1, 20), pink, {14, 16, 0});
    PaperweightShipAnimation::tag(
        specialMovingPart(r, head, {12.5f, 5, 0}, QStringLiteral("bow-duck-head-facing-positive-x")),
        PaperweightShipAnimation::Part::figurehead);

    for (const double s : {-1.0, 1.0}) {
        for (int k = 0; k < 4; ++k) {
            placedPart(r, GeometryBuilders::sphere(2, 28), white,
                       QVector3D(float(3 + 1.7 * k), float(4.8 - 0.2 * k), float(5.4 * s)), {},
                       QVector3D(1.5f, 0.55f, 0.4f));
        }
    }
    return root;
}

} // namespace tallix::PaperweightShipBuilders
