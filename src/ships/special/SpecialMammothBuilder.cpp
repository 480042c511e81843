// The Mammoth: a brown two-master whose bow is an elephant's head with ears, curved tusks
// and a swaying trunk.
#include "ships/special/SpecialShipBuilders.h"
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/PaperweightShipAnimation.h"

namespace tallix::PaperweightShipBuilders {

using namespace PaperweightShipFactory;

namespace {} // namespace

std::unique_ptr<SceneNode> specialMammoth() {
    auto root = std::make_unique<SceneNode>();
    SceneNode& r = *root;
    // The trunk and tusk tubes turn these double-sided for the head and ears as well.
    const auto body = paint(QStringLiteral("#7A5644"), 0.55);
    const auto ivory = paint(QStringLiteral("#F3E0B2"), 0.55);

    specialHull(r, QStringLiteral("#715247"), 13, 28, QStringLiteral("#B28C62"));
    specialRig(r, -5, 19, QStringLiteral("#E8D9C3"), 13);
    specialRig(r, 5, 15, QStringLiteral("#D7C5A5"), 8);
    placedPart(r, GeometryBuilders::sphere(4.5, 32), body, {13, 8, 0});
    for (const double s : {-1.0, 1.0}) {
        placedPart(r, GeometryBuilders::sphere(2.6, 28), body, at(11.6, 8, 3.6 * s), {},
                   QVector3D(0.5f, 1.1f, 1));
        specialTube(
            r, {at(14.5, 5, 2.6 * s), at(17, 3.1, 3.3 * s), at(20.2, 3.9, 3.9 * s), at(21.7, 7.2, 4 * s)},
            {0.95, 0.75, 0.45, 0.04}, ivory, 20);
        // Each eye sits with its centre on the head's surface, so half of it shows.
        placedPart(r, GeometryBuilders::sphere(0.5, 12), paint(QStringLiteral("#1C2024"), 0.55),
                   at(16.73, 9.368, 2.114 * s));
    }

    const qsizetype trunk = qsizetype(r.children().size());
    specialTube(r, {{16, 6.7f, 0}, {17, 4.5f, 0}, {17.5f, 2.2f, 0}, {19.4f, 1.4f, 0}, {20.3f, 2.8f, 0}},
                {1.4, 1.2, 0.95, 0.75, 0.45}, body, 24);
    PaperweightShipAnimation::tag(specialMovingPart(r, trunk, {16, 6.7f, 0}),
                                  PaperweightShipAnimation::Part::serpent);
    return root;
}

} // namespace tallix::PaperweightShipBuilders
