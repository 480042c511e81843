#include "core/paperweights/RailPaperweightFrame.h"

#include <algorithm>

namespace tallix {

RailPaperweightFrame::RailPaperweightFrame(const PaperweightSimulation& simulation) {
    const QList<double>& levels = simulation.currentLevels();
    const double top = levels.isEmpty() ? 0 : levels.last();
    const auto& waves = simulation.waveHeights();
    curves.reserve(levels.size());
    for (const double level : levels) {
        Curve curve{};
        if (top > 0) {
            for (int j = 0; j < PaperweightSimulation::columnCount; ++j)
                curve[j] = std::max(0.0, level + waves[j] * level / top);
        }
        curves.append(curve);
    }

    boat = simulation.boat();
    const double lift = std::max(boat.y - PaperweightSimulation::boatFloor, 0.0);
    if (top <= 0) {
        boat.y = lift;
        return;
    }
    const double surface = top + simulation.wave(boat.x);
    if (surface < 0)
        boat.y = lift;
    else if (surface < PaperweightSimulation::boatFloor)
        boat.y = lift + surface;
}

} // namespace tallix
