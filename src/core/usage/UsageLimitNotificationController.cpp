#include "core/usage/UsageLimitNotificationController.h"

#include "core/usage/UsageLimitNotificationRequest.h"

#include <QPointer>
#include <algorithm>

namespace tallix {

UsageLimitNotificationController::UsageLimitNotificationController(
    std::shared_ptr<UsageLimitNotificationScheduling> scheduler, QObject* parent)
    : QObject(parent), m_scheduler(std::move(scheduler)) {}

UsageLimitNotificationController::~UsageLimitNotificationController() {
    m_deliveryToken.cancel();
}

void UsageLimitNotificationController::observe(const QList<QuotaSnapshot>& snapshots, int intervalPercent) {
    if (m_isStopped)
        return;
    if (intervalPercent != m_intervalPercent) {
        m_intervalPercent = intervalPercent;
        m_tracker = UsageLimitThresholdTracker(std::clamp(intervalPercent, 1, 100));
    }
    const QList<UsageLimitThresholdEvent> events = m_tracker.events(snapshots);

    if (!m_hasPrepared && !snapshots.isEmpty()) {
        // Once, when usage data first arrives, even without events.
        m_hasPrepared = true;
        m_preparationQueued = true;
    } else if (events.isEmpty()) {
        return;
    }
    m_queuedEvents.append(events);

    if (!m_delivering) {
        m_delivering = true;
        m_deliveryToken = CancelToken();
        deliverQueuedNotifications(m_deliveryToken);
    }
}

void UsageLimitNotificationController::stop() {
    m_isStopped = true;
    m_preparationQueued = false;
    m_queuedEvents.clear();
    m_deliveryToken.cancel();
    m_delivering = false;
}

QCoro::Task<void> UsageLimitNotificationController::deliverQueuedNotifications(CancelToken token) {
    QPointer<UsageLimitNotificationController> self(this);
    const std::shared_ptr<UsageLimitNotificationScheduling> scheduler = m_scheduler;

    if (m_preparationQueued) {
        m_preparationQueued = false;
        co_await scheduler->requestPermission();
        if (!self)
            co_return;
    }
    for (;;) {
        // Checked once per event: a post already under way completes.
        if (token.isCancelled())
            co_return;
        if (m_isStopped || m_queuedEvents.isEmpty()) {
            m_delivering = false;
            co_return;
        }
        const UsageLimitThresholdEvent event = m_queuedEvents.takeFirst();
        const bool allowed = co_await scheduler->requestPermission();
        if (allowed) {
            try {
                co_await scheduler->add(UsageLimitNotificationRequest::make(event));
            } catch (...) {
                // A post that fails is dropped; the next event still goes out.
            }
        }
        if (!self)
            co_return;
    }
}

} // namespace tallix
