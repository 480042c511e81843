#include "core/usage/UsageStore.h"

#include "core/async/AsyncChannel.h"
#include "core/async/Detached.h"
#include "core/domain/AutomaticUsageProviding.h"
#include "core/system/ClockChangeSource.h"
#include "core/system/NetworkReachabilitySource.h"
#include "core/system/WakeSource.h"

#include <algorithm>

namespace tallix {

using std::chrono::milliseconds;

UsageStore::UsageStore(std::shared_ptr<CodexUsageProviding> provider, std::shared_ptr<Clock> clock,
                       milliseconds automaticRefreshInterval, UsageStoreTriggers triggers, QObject* parent)
    : QObject(parent), m_provider(std::move(provider)), m_clock(clock ? std::move(clock) : Clock::live()),
      // A zero interval would make the tick loop spin without ever waiting.
      m_automaticRefreshInterval(std::max(automaticRefreshInterval, milliseconds(1))),
      m_wakeSource(triggers.wake), m_clockChangeSource(triggers.clockChange),
      m_networkSource(triggers.network) {}

UsageStore::~UsageStore() {
    // Sleeping loops resume right here and end without touching the store.
    m_lifetime.cancel();
}

void UsageStore::start() {
    if (m_started)
        return;
    m_started = true;
    const CancelToken token = m_lifetime;

    runDetached(runUpdates(token), "applying pushed usage readings");
    runDetached(runTickLoop(token), "the automatic usage refresh");

    if (m_wakeSource)
        m_triggerConnections << connect(m_wakeSource, &WakeSource::woke, this,
                                        [this] { refreshInBackground(); });
    if (m_clockChangeSource)
        m_triggerConnections << connect(m_clockChangeSource, &ClockChangeSource::clockChanged, this,
                                        [this] { refreshInBackground(); });
    if (m_networkSource) {
        // What the source knows now counts as its first report, which never refreshes.
        m_wasNetworkAvailable = m_networkSource->isAvailable();
        m_triggerConnections << connect(m_networkSource, &NetworkReachabilitySource::availabilityChanged,
                                        this, [this](bool available) { onNetworkAvailability(available); });
    }
}

void UsageStore::stop() {
    m_lifetime.cancel();
    m_lifetime = CancelToken();
    // A refresh still under way belongs to the run that ends here: its result is dropped
    // and it no longer holds back the first refresh of a later start.
    ++m_generation;
    m_isRefreshing = false;
    m_refreshQueued = false;
    for (const auto& connection : std::as_const(m_triggerConnections))
        disconnect(connection);
    m_triggerConnections.clear();
    m_started = false;
    m_nextResetAt.reset();
    m_retry.reset();
    m_wasNetworkAvailable.reset();
}

QCoro::Task<void> UsageStore::requestRefresh() {
    return refreshLoop(CancelToken());
}

void UsageStore::refreshInBackground() {
    // The task runs on by itself; stop() cancels its token so it queues nothing more.
    runDetached(refreshLoop(m_lifetime), "refreshing usage");
}

QScopeGuard<std::function<void()>> UsageStore::markRefreshing() {
    m_isRefreshing = true;
    // Cleared however the refresh ends (an error included), unless a stop() has meanwhile
    // handed the flag to a later run.
    return QScopeGuard<std::function<void()>>([self = QPointer<UsageStore>(this), generation = m_generation] {
        if (self && self->m_generation == generation)
            self->m_isRefreshing = false;
    });
}

void UsageStore::onNetworkAvailability(bool available) {
    const std::optional<bool> previous = m_wasNetworkAvailable;
    m_wasNetworkAvailable = available;
    if (previous == false && available)
        refreshInBackground();
}

QCoro::Task<void> UsageStore::refreshLoop(CancelToken token) {
    if (m_isRefreshing) {
        m_refreshQueued = true;
        co_return;
    }
    QPointer<UsageStore> self(this);
    const quint64 generation = m_generation;
    const auto refreshing = markRefreshing();
    do {
        m_refreshQueued = false;
        co_await performRefresh(false);
        if (!self || generation != m_generation)
            co_return;
    } while (m_refreshQueued && !token.isCancelled());
}

QCoro::Task<void> UsageStore::performRefresh(bool automatic) {
    QPointer<UsageStore> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<CodexUsageProviding> provider = m_provider; // outlives the store if it must
    std::optional<AccountUsageResult> result;
    try {
        auto* automaticProvider =
            automatic ? dynamic_cast<AutomaticUsageProviding*>(provider.get()) : nullptr;
        if (automaticProvider)
            result = co_await automaticProvider->refreshAutomatically();
        else
            result = co_await provider->refresh();
    } catch (...) {
        // The provider's own error is not shown here: tools report theirs through
        // their status. Only the fact of the failure counts.
        result.reset();
    }
    // A result that arrives after stop() changes nothing, not even the retries.
    if (!self || generation != m_generation)
        co_return;

    if (!result) {
        const bool hasPrevious =
            m_state.kind() == UsageState::Kind::current || m_state.kind() == UsageState::Kind::stale;
        if (hasPrevious)
            setState(UsageState::stale(m_state.snapshots(), now()));
        else
            setState(UsageState::unavailable(UsageState::signInMessage()));
        scheduleRetry();
        co_return;
    }

    m_lastSuccessfulRefresh = now();
    emit lastSuccessfulRefreshChanged(*m_lastSuccessfulRefresh);
    m_retryIndex = 0;
    if (m_retry) {
        m_retry->cancel();
        m_retry.reset();
    }
    if (result->isSignedOut()) {
        setState(UsageState::signedOut());
        notifySnapshotsChanged({});
        scheduleReset({});
    } else {
        apply(result->snapshots());
    }
}

void UsageStore::setState(UsageState state) {
    m_state = std::move(state);
    emit stateChanged(m_state);
}

void UsageStore::apply(const QList<QuotaSnapshot>& snapshots) {
    setState(snapshots.isEmpty() ? UsageState::empty() : UsageState::current(snapshots));
    notifySnapshotsChanged(snapshots);
    scheduleReset(snapshots);
}

void UsageStore::notifySnapshotsChanged(const QList<QuotaSnapshot>& snapshots) {
    // A consumer's failure is its own: the store's loops and flags go on regardless.
    if (onSnapshotsChanged)
        runContained("passing on new usage readings", [&] { onSnapshotsChanged(snapshots); });
}

void UsageStore::scheduleReset(const QList<QuotaSnapshot>& snapshots) {
    const QDateTime t = now();
    std::optional<QDateTime> earliest;
    auto consider = [&](const std::optional<QDateTime>& date) {
        if (date && date->isValid() && *date > t && (!earliest || *date < *earliest))
            earliest = date;
    };
    for (const QuotaSnapshot& s : snapshots) {
        consider(s.resetAt);
        if (s.secondaryWindow)
            consider(s.secondaryWindow->resetAt);
    }
    m_nextResetAt = earliest;
}

void UsageStore::scheduleRetry() {
    // One retry at a time; failures meanwhile neither add one nor lengthen the delay. (A
    // refresh that was under way at stop() never gets here: its result is dropped.)
    if (m_retry)
        return;
    constexpr int last = int(std::size(retryDelays)) - 1;
    const milliseconds delay = retryDelays[std::min(m_retryIndex, last)];
    m_retryIndex = std::min(m_retryIndex + 1, last);
    const CancelToken token = m_lifetime.child();
    m_retry = token;
    runDetached(runRetry(delay, token), "retrying the usage refresh");
}

QCoro::Task<void> UsageStore::runRetry(milliseconds delay, CancelToken token) {
    QPointer<UsageStore> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    co_await clock->sleep(std::max(delay, milliseconds(0)), token);
    if (token.isCancelled() || !self)
        co_return;
    m_retry.reset();
    co_await refreshLoop(m_lifetime);
}

QCoro::Task<void> UsageStore::runAutomaticTick(CancelToken token) {
    QPointer<UsageStore> self(this);
    if (m_nextResetAt && now() >= *m_nextResetAt) {
        m_nextResetAt.reset();
        co_await refreshLoop(token);
        co_return;
    }
    // An automatic tick never queues behind a running refresh.
    if (m_isRefreshing)
        co_return;
    const quint64 generation = m_generation;
    const auto refreshing = markRefreshing();
    m_refreshQueued = false;
    co_await performRefresh(true);
    if (!self || generation != m_generation)
        co_return;
    while (m_refreshQueued && !token.isCancelled()) {
        m_refreshQueued = false;
        co_await performRefresh(false);
        if (!self || generation != m_generation)
            co_return;
    }
}

QCoro::Task<void> UsageStore::runTickLoop(CancelToken token) {
    QPointer<UsageStore> self(this);
    const std::shared_ptr<Clock> clock = m_clock;
    const milliseconds interval = m_automaticRefreshInterval;
    for (;;) {
        co_await clock->sleep(interval, token);
        if (token.isCancelled() || !self)
            co_return;
        co_await runAutomaticTick(token);
        if (token.isCancelled() || !self)
            co_return;
    }
}

QCoro::Task<void> UsageStore::runUpdates(CancelToken token) {
    QPointer<UsageStore> self(this);
    co_await refreshLoop(token);
    if (token.isCancelled() || !self)
        co_return;
    // Only the subscription is kept: when the provider drops or closes its channel,
    // the loop ends.
    AsyncChannel<QList<QuotaSnapshot>>::Subscription subscription;
    {
        const auto channel = m_provider->updates();
        if (!channel)
            co_return;
        subscription = channel->subscribe();
    }
    for (;;) {
        // The token ends the wait at stop(), without waiting for another push.
        const std::optional<QList<QuotaSnapshot>> pushed = co_await subscription.next(token);
        if (!pushed || token.isCancelled() || !self)
            co_return;
        apply(*pushed);
    }
}

} // namespace tallix
