// The deck railing of the special vessels: a rail and a row of posts on each side.
#include "ships/special/SpecialToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

namespace tallix::PaperweightShipFactory {

void specialRailing(SceneNode& node, double x, double deckY, double halfBreadth, double length,
                    const QList<double>& posts, std::shared_ptr<Material> paint) {
    for (const double s : {-1.0, 1.0}) {
        const auto z = float(halfBreadth * s);
        placedPart(node, boxPart(length, 0.2, 0.2), paint, QVector3D(float(x), float(deckY + 1.55), z));
        for (const double p : posts)
            placedPart(node, modernCone(0.09, 0.09, 1.4), paint,
                       QVector3D(float(p + x), float(deckY + 0.8), z));
    }
}

void specialRailing(SceneNode& node, double x, double deckY, double halfBreadth, double length,
                    std::shared_ptr<Material> paint) {
    specialRailing(node, x, deckY, halfBreadth, length, modernRow(-length / 2, length / 2, 1.5),
                   std::move(paint));
}

} // namespace tallix::PaperweightShipFactory
