#include "core/paperweights/RailPaperweightShipTiming.h"

#include <algorithm>
#include <cmath>

namespace tallix::RailPaperweightShipTiming {

int frameIndex(double seconds) {
    if (!std::isfinite(seconds))
        return 0;
    const double t = std::fmod(std::max(seconds, 0.0), loopDuration);
    // The allowance keeps an exact k × 0.2 in frame k despite rounding.
    return std::min(int(std::trunc(t / frameDuration + 1e-8)), frameCount - 1);
}

} // namespace tallix::RailPaperweightShipTiming
