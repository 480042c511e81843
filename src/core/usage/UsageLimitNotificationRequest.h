#pragma once
// Builds the desktop notification for one usage-limit event.
#include "core/system/DesktopNotificationRequest.h"
#include "core/usage/UsageLimitThresholdEvent.h"

namespace tallix {

struct UsageLimitNotificationRequest {
    // The identifier names tool, bucket, window, level and reset time, so the same
    // announcement posted twice replaces itself instead of stacking.
    static DesktopNotificationRequest make(const UsageLimitThresholdEvent& event);
};

} // namespace tallix
