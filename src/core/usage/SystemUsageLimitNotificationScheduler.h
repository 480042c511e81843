#pragma once
// Posts usage-limit notifications to the desktop's notification server. The
// desktop asks no permission of its own: posting is allowed whenever there is a
// session bus, and a post nobody takes is dropped quietly.
#include "core/system/DesktopNotificationPosting.h"
#include "core/usage/UsageLimitNotificationScheduling.h"

#include <QPointer>

namespace tallix {

class SystemUsageLimitNotificationScheduler final : public UsageLimitNotificationScheduling {
  public:
    explicit SystemUsageLimitNotificationScheduler(DesktopNotificationPosting* notifications)
        : m_notifications(notifications) {}

    QCoro::Task<bool> requestPermission() override;
    QCoro::Task<void> add(DesktopNotificationRequest request) override;

  private:
    QPointer<DesktopNotificationPosting> m_notifications;
};

} // namespace tallix
