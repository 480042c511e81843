#pragma once

#include <optional>

#include "core/settings/MagnetEdge.h"

namespace tallix {

// A saved HUD panel place on one display, in Qt's global frame (logical pixels, y down),
// with the edge it was docked to when saved. The place is the panel's bottom-left corner
// (y is its bottom edge), as the rail grows upward from its bottom: the rail opens where it
// was left whatever height it first has.
struct HUDPosition {
    double x = 0;
    double y = 0;
    std::optional<MagnetEdge> edge;
    // Saved by earlier builds, which kept the top-left corner (y is then the top edge).
    // Such a place is read as they read it until the user moves the panel again.
    bool isTopLeft = false;

    bool operator==(const HUDPosition&) const = default;
};

} // namespace tallix
