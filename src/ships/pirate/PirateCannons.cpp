// A row of guns on each side of a pirate hull, seated on the hull's curve.
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/ShipModernToolkit.h"

#include <numbers>

namespace tallix::PaperweightShipFactory {

void pirateCannons(SceneNode& node, int count, double y, double length, double width, double stern,
                   const QString& portTrim) {
    constexpr float pi = std::numbers::pi_v<float>;
    const HullSurface hull{length, width, 4, -4, stern};
    const double spacing = count < 3 ? 1 : count - 1;
    const auto metal = paint(QStringLiteral("#343b3c"), 0.34, 0.45);
    for (const int s : {-1, 1}) {
        const auto side = float(s);
        for (int k = 0; k < count; ++k) {
            const double x = 0.56 * length * k / spacing - 0.28 * length;
            const double t = HullSurface::clamped(hull.station(x));
            const auto gunX = float(x);
            const auto row = float(y + hull.height(t, 0.8) - 2.5);
            const double z = s * (hull.halfBeam(t) * HullSurface::outwardFraction(0.8) + 0.1);
            const auto out = [&](double d) { return float(z + d * s); };
            placedPart(node, boxPart(1.65, 1.5, 0.18), paint(portTrim, 0.55), {gunX, row, out(0)});
            placedPart(node, boxPart(1.25, 1.12, 0.22), paint(QStringLiteral("#191e20"), 0.55),
                       {gunX, row, out(0.08)});
            placedPart(node, boxPart(1.6, 1.25, 0.15, BoxChamfer::own(0.04)),
                       paint(QStringLiteral("#765236"), 0.55), {gunX, row + 1.05f, out(0.35)},
                       {0.65f * side, 0, 0});
            placedPart(node, modernCone(0.4, 0.57, 2.5), metal, {gunX, row, out(0.75)},
                       {side * pi / 2, 0, 0});
            placedPart(node, modernDisc(0.29, 14), paint(QStringLiteral("#101618"), 0.55),
                       {gunX, row, out(2.02)}, {0, s < 0 ? pi : 0, 0});
            placedPart(node, modernTorus(0.39, 0.08, 14, 6), metal, {gunX, row, out(2.03)});
        }
    }
}

} // namespace tallix::PaperweightShipFactory
