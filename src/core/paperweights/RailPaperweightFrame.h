#pragma once
// What one drawn frame of the rail paperweight needs, sampled from its simulation: the top
// boundary of every layer and the boat as drawn.
#include "core/paperweights/PaperweightBoat.h"
#include "core/paperweights/PaperweightSimulation.h"

#include <QList>

#include <array>

namespace tallix {

struct RailPaperweightFrame {
    using Curve = std::array<double, PaperweightSimulation::columnCount>;

    // For every layer, bottom first, its top boundary at each column in model heights. The
    // bottom of the stack stays put and the top boundary moves with the full wave.
    QList<Curve> curves;
    // x, speeds and angle as simulated; y set down onto shallow liquid, which would otherwise
    // leave the boat hovering at its floor.
    PaperweightBoat boat;

    RailPaperweightFrame() = default;
    explicit RailPaperweightFrame(const PaperweightSimulation& simulation);

    friend bool operator==(const RailPaperweightFrame&, const RailPaperweightFrame&) = default;
};

} // namespace tallix
