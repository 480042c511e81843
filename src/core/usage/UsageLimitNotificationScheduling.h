#pragma once
// Permission and posting for usage-limit notifications.
#include "core/system/DesktopNotificationRequest.h"

#include <qcoro/qcorotask.h>

namespace tallix {

class UsageLimitNotificationScheduling {
  public:
    virtual ~UsageLimitNotificationScheduling() = default;
    // Whether notifications may be posted now.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Posts one notification; may throw.
    virtual QCoro::Task<void> add(DesktopNotificationRequest request) = 0;
};

} // namespace tallix
