#include "core/usage/SystemUsageLimitNotificationScheduler.h"

namespace tallix {

QCoro::Task<bool> SystemUsageLimitNotificationScheduler::requestPermission() {
    co_return m_notifications && m_notifications->canPost();
}

QCoro::Task<void> SystemUsageLimitNotificationScheduler::add(DesktopNotificationRequest request) {
    if (!m_notifications)
        co_return;
    co_await m_notifications->post(std::move(request));
}

} // namespace tallix
