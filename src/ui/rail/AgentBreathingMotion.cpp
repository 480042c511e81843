#include "ui/rail/AgentBreathingMotion.h"

#include <algorithm>
#include <cmath>

namespace tallix::AgentBreathingMotion {

double thickness(double t) {
    const double x = std::fmod(t, 3.3) / 0.825;
    // A negative time (never passed in practice) breathes as if mirrored onto the first leg.
    const double leg = std::clamp(std::abs(x), 0.0, 4.0);
    const int k = std::min(static_cast<int>(leg), 3);
    const double f = leg - k;
    const double from = thicknessKeys[k];
    const double to = thicknessKeys[k + 1];
    return from + f * f * (3 - 2 * f) * (to - from);
}

double intensity(double thickness) {
    if (thickness <= 4)
        return 0.52 + 0.07 * (thickness - 2);
    return 0.66 + 0.07 * (thickness - 4);
}

} // namespace tallix::AgentBreathingMotion
