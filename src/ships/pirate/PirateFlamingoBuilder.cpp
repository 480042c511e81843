// Numancia Flamingo: a pink bird at the bow whose S-curved neck thins towards the head.
#include "ships/pirate/PirateShipBuilders.h"
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {

QVector3D bezier(const QPointF (&p)[4], double t) {
    const double u = 1 - t;
    const QPointF point = u * u * u * p[0] + 3 * t * u * u * p[1] + 3 * t * t * u * p[2] + t * t * t * p[3];
    return QVector3D(float(point.x()), float(point.y()), 0);
}

} // namespace

std::unique_ptr<SceneNode> pirateFlamingo() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    pirateHull(r, "#c14a76", "#f0c87d", 29, 11, 8);
    pirateRig(r, {{-5, 16}, {4, 19}}, "#f6d4dd", "#cd598d", false, 2, PirateEmblem::slashedSmiley,
              std::nullopt);
    pirateCabin(r, -10, 8, "#f6c2cd", "#8c3d65", 7);

    const std::size_t bird = r.children().size();
    placedPart(r, GeometryBuilders::sphere(1.6, 20), paint("#e78eac", 0.55), {13.7f, 5, 0}, {},
               QVector3D(1.35f, 1.0f, 1.1f));
    // One two-point cable per segment, each thinner than the last.
    const QPointF neck[4] = {{14, 5.5}, {17, 8.8}, {12.8, 18.7}, {17.2, 17}};
    QVector3D previous = bezier(neck, 0);
    constexpr int segments = 18;
    for (int i = 1; i <= segments; ++i) {
        const double t = double(i) / segments;
        const QVector3D next = bezier(neck, t);
        cable(r, {previous, next}, 0.76 - 0.21 * t, paint("#e793ae", 0.88));
        previous = next;
    }
    placedPart(r, GeometryBuilders::sphere(1.7, 20), paint("#ef9abc", 0.55), {17.2f, 17, 0}, {},
               QVector3D(1.1f, 0.9f, 0.75f));
    placedPart(r, modernCone(0.4, 0.9, 3), paint("#252931", 0.55), {19, 16.6f, 0}, {0, 0, -1.1f});
    pirateEyes(r, 17.5, 17.5, 1.2, false);
    PaperweightShipAnimation::tag(pirateJoint(r, bird, {14, 5, 0}),
                                  PaperweightShipAnimation::Part::figurehead);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
