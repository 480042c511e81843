#pragma once

#include <optional>

#include "core/settings/MagnetEdge.h"

namespace tallix {

// A saved HUD panel origin on one display, in Qt's global top-left frame
// (logical pixels), with the edge it was docked to when saved.
struct HUDPosition {
    double x = 0;
    double y = 0;
    std::optional<MagnetEdge> edge;

    bool operator==(const HUDPosition&) const = default;
};

} // namespace tallix
