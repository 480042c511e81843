#pragma once
// The single source of quota data for every view. Drives one provider with an
// automatic tick, applies the lists it pushes, retries failures with a growing
// delay, and refreshes at reset times, on wake, on a clock change and when the
// network comes back. Main thread only.
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/domain/CodexUsageProviding.h"
#include "core/usage/UsageState.h"

#include <QObject>
#include <QPointer>
#include <QScopeGuard>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tallix {

class WakeSource;
class ClockChangeSource;
class NetworkReachabilitySource;

// Where the extra refresh triggers come from; any may be absent (no trigger).
struct UsageStoreTriggers {
    WakeSource* wake = nullptr;
    ClockChangeSource* clockChange = nullptr;
    NetworkReachabilitySource* network = nullptr;
};

class UsageStore : public QObject {
    Q_OBJECT
  public:
    // Delays before the retries after consecutive failures; the last one repeats.
    static constexpr std::chrono::seconds retryDelays[] = {
        std::chrono::seconds(2),  std::chrono::seconds(4),  std::chrono::seconds(8),
        std::chrono::seconds(16), std::chrono::seconds(30), std::chrono::seconds(60)};

    UsageStore(std::shared_ptr<CodexUsageProviding> provider, std::shared_ptr<Clock> clock = Clock::live(),
               std::chrono::milliseconds automaticRefreshInterval = std::chrono::seconds(5),
               UsageStoreTriggers triggers = {}, QObject* parent = nullptr);
    ~UsageStore() override;

    const UsageState& state() const { return m_state; }
    const std::optional<QDateTime>& lastSuccessfulRefresh() const { return m_lastSuccessfulRefresh; }
    // Earliest future reset time among the last applied snapshots.
    const std::optional<QDateTime>& nextResetAt() const { return m_nextResetAt; }
    QDateTime now() const { return m_clock->now(); }
    const std::shared_ptr<CodexUsageProviding>& provider() const { return m_provider; }

    // Called with every new reading, exactly as the provider gave it: after each
    // successful refresh (an empty list when signed out) and each pushed list; never
    // after a failure. Called after state() has changed. An exception it throws is
    // reported on standard error and goes no further.
    std::function<void(const QList<QuotaSnapshot>&)> onSnapshotsChanged;

    // Begins all activity; a second call while running does nothing.
    void start();
    // Ends the store's own activity (not the provider's). A refresh still under way then
    // changes nothing when it ends, and does not hold back the first refresh of a later start.
    void stop();

    // Runs a manual refresh now, or marks one to follow the refresh already running.
    QCoro::Task<void> requestRefresh();

  signals:
    void stateChanged(const tallix::UsageState& state);
    void lastSuccessfulRefreshChanged(const QDateTime& time);

  private:
    QCoro::Task<void> refreshLoop(CancelToken token);
    QCoro::Task<void> performRefresh(bool automatic);
    QCoro::Task<void> runAutomaticTick(CancelToken token);
    QCoro::Task<void> runTickLoop(CancelToken token);
    QCoro::Task<void> runUpdates(CancelToken token);
    QCoro::Task<void> runRetry(std::chrono::milliseconds delay, CancelToken token);
    void refreshInBackground();
    QScopeGuard<std::function<void()>> markRefreshing();
    void setState(UsageState state);
    void apply(const QList<QuotaSnapshot>& snapshots);
    void notifySnapshotsChanged(const QList<QuotaSnapshot>& snapshots);
    void scheduleReset(const QList<QuotaSnapshot>& snapshots);
    void scheduleRetry();
    void onNetworkAvailability(bool available);

    std::shared_ptr<CodexUsageProviding> m_provider;
    std::shared_ptr<Clock> m_clock;
    std::chrono::milliseconds m_automaticRefreshInterval;
    QPointer<WakeSource> m_wakeSource;
    QPointer<ClockChangeSource> m_clockChangeSource;
    QPointer<NetworkReachabilitySource> m_networkSource;

    UsageState m_state = UsageState::connecting();
    bool m_started = false;
    CancelToken m_lifetime;             // cancelled by stop(): ends the tick, the updates and the retry
    std::optional<CancelToken> m_retry; // set while a retry is pending
    QList<QMetaObject::Connection> m_triggerConnections;
    std::optional<QDateTime> m_nextResetAt;
    std::optional<bool> m_wasNetworkAvailable;
    int m_retryIndex = 0;
    bool m_isRefreshing = false;
    quint64 m_generation = 0; // bumped by stop(): drops the results of refreshes begun before
    std::optional<QDateTime> m_lastSuccessfulRefresh;
    bool m_refreshQueued = false;
};

} // namespace tallix
