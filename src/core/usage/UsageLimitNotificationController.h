#pragma once
// Turns the snapshot lists of the usage store into usage-limit notifications:
// feeds the threshold tracker and posts its events one after another. Main thread.
#include "core/async/CancelToken.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/usage/UsageLimitNotificationScheduling.h"
#include "core/usage/UsageLimitThresholdTracker.h"

#include <QList>
#include <QObject>
#include <memory>

namespace tallix {

class UsageLimitNotificationController : public QObject {
    Q_OBJECT
  public:
    explicit UsageLimitNotificationController(std::shared_ptr<UsageLimitNotificationScheduling> scheduler,
                                              QObject* parent = nullptr);
    ~UsageLimitNotificationController() override;

    // snapshots: the ordered, visible list; intervalPercent: the alert interval. A
    // change of interval starts a new tracker, so that call only records baselines.
    void observe(const QList<QuotaSnapshot>& snapshots, int intervalPercent);

    // Final: nothing is queued or posted afterwards.
    void stop();

    bool isDelivering() const { return m_delivering; }
    int queuedCount() const { return int(m_queuedEvents.size()); }

  private:
    QCoro::Task<void> deliverQueuedNotifications(CancelToken token);

    UsageLimitThresholdTracker m_tracker{10};
    int m_intervalPercent = 10;
    std::shared_ptr<UsageLimitNotificationScheduling> m_scheduler;
    bool m_delivering = false;
    CancelToken m_deliveryToken;
    QList<UsageLimitThresholdEvent> m_queuedEvents; // oldest first
    bool m_preparationQueued = false;
    bool m_hasPrepared = false;
    bool m_isStopped = false;
};

} // namespace tallix
