#include "core/usage/CompositeUsageProvider.h"

#include "core/async/AppError.h"
#include "core/async/AsyncChannel.h"
#include "core/async/Detached.h"
#include "core/domain/LocalUsageProviding.h"
#include "core/domain/ThrottledUsageProviding.h"
#include "core/usage/RemoteUsageError.h"

#include <vector>

namespace tallix {

namespace {

QCoro::Task<Outcome<AccountUsageResult>> capture(QCoro::Task<AccountUsageResult> task) {
    Outcome<AccountUsageResult> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

bool isNoSources(const std::exception_ptr& error) {
    return readError<RemoteUsageError>(error, &RemoteUsageError::kind) == RemoteUsageError::Kind::noSources;
}

} // namespace

CompositeUsageProvider::CompositeUsageProvider(Provider local, QList<Provider> throttled, Provider remote,
                                               std::chrono::milliseconds remoteRefreshInterval,
                                               std::shared_ptr<Clock> clock)
    : m_local(std::move(local)), m_throttled(std::move(throttled)), m_remote(std::move(remote)),
      m_remoteRefreshInterval(remoteRefreshInterval), m_clock(std::move(clock)) {
    m_state->kept.throttled.resize(m_throttled.size());
}

std::optional<AccountUsageResult> CompositeUsageProvider::combinedResult(const Kept& kept) {
    QList<const AccountUsageResult*> present;
    if (kept.local)
        present.append(&*kept.local);
    for (const auto& result : kept.throttled)
        if (result)
            present.append(&*result);
    if (kept.remote)
        present.append(&*kept.remote);
    if (present.isEmpty())
        return std::nullopt;

    bool anyAuthenticated = false;
    QList<QuotaSnapshot> snapshots;
    for (const AccountUsageResult* result : present) {
        if (result->isAuthenticated()) {
            anyAuthenticated = true;
            snapshots.append(result->snapshots());
        }
    }
    if (!anyAuthenticated)
        return AccountUsageResult::signedOut();
    return AccountUsageResult::authenticated(std::move(snapshots));
}

QCoro::Task<AccountUsageResult> CompositeUsageProvider::refresh() {
    return refreshAllSources(m_clock->now(), true);
}

QCoro::Task<AccountUsageResult> CompositeUsageProvider::refreshAutomatically() {
    const QDateTime t = m_clock->now();
    const auto& last = m_state->lastRemoteRefresh;
    // A clock set back gives a negative age, which counts as recent.
    if (last && last->msecsTo(t) < m_remoteRefreshInterval.count())
        return refreshLocalSource();
    return refreshAllSources(t, false);
}

QCoro::Task<QList<Outcome<AccountUsageResult>>>
CompositeUsageProvider::refreshThrottledSources(QList<Provider> throttled, bool manual) {
    std::vector<QCoro::Task<AccountUsageResult>> tasks;
    tasks.reserve(std::size_t(throttled.size()));
    for (const Provider& provider : throttled) {
        auto* paced = manual ? dynamic_cast<ThrottledUsageProviding*>(provider.get()) : nullptr;
        tasks.push_back(paced ? paced->refresh(true) : provider->refresh());
    }
    co_return co_await whenAll(std::move(tasks));
}

QCoro::Task<CompositeUsageProvider::LocalFileResults>
CompositeUsageProvider::refreshLocalToolSources(QList<Provider> throttled) {
    std::vector<QCoro::Task<std::optional<AccountUsageResult>>> tasks;
    QList<qsizetype> indices;
    for (qsizetype i = 0; i < throttled.size(); ++i) {
        if (auto* local = dynamic_cast<LocalUsageProviding*>(throttled[i].get())) {
            tasks.push_back(local->refreshLocalUsage());
            indices.append(i);
        }
    }
    const auto outcomes = co_await whenAll(std::move(tasks));
    LocalFileResults results;
    for (qsizetype k = 0; k < outcomes.size(); ++k) {
        if (outcomes[k].value && *outcomes[k].value)
            results.append({indices[k], **outcomes[k].value});
    }
    co_return results;
}

QCoro::Task<AccountUsageResult> CompositeUsageProvider::refreshLocalSource() {
    const auto state = m_state;
    const int generation = state->generation;

    auto codexTask = capture(m_local->refresh());
    auto localFilesTask = refreshLocalToolSources(m_throttled);
    const Outcome<AccountUsageResult> codex = co_await std::move(codexTask);
    const LocalFileResults localFiles = co_await std::move(localFilesTask);

    Kept kept = state->kept;
    for (const auto& [index, result] : localFiles)
        kept.throttled[index] = result;
    if (codex.value)
        kept.local = *codex.value;
    if (generation == state->generation)
        state->kept = kept;

    const std::optional<AccountUsageResult> combined = combinedResult(kept);
    if (codex.value)
        co_return combined.value_or(AccountUsageResult::authenticated({}));
    if (combined)
        co_return AccountUsageResult(*combined);
    std::rethrow_exception(codex.error);
}

QCoro::Task<AccountUsageResult> CompositeUsageProvider::refreshAllSources(QDateTime at, bool manual) {
    const auto state = m_state;
    const int generation = state->generation;
    // Recorded before any source is asked, so timer refreshes arriving meanwhile stay quick.
    state->lastRemoteRefresh = at;

    auto codexTask = capture(m_local->refresh());
    auto remoteTask = capture(m_remote->refresh());
    auto throttledTask = refreshThrottledSources(m_throttled, manual);
    auto localFilesTask = manual ? []() -> QCoro::Task<LocalFileResults> { co_return {}; }()
                                 : refreshLocalToolSources(m_throttled);
    const Outcome<AccountUsageResult> codex = co_await std::move(codexTask);
    const Outcome<AccountUsageResult> remote = co_await std::move(remoteTask);
    const QList<Outcome<AccountUsageResult>> throttled = co_await std::move(throttledTask);
    const LocalFileResults localFiles = co_await std::move(localFilesTask);

    // The merge does not suspend, so it never interleaves with another merge or stop().
    Kept kept = state->kept;
    std::exception_ptr firstError;
    bool succeeded = false;
    auto keepError = [&firstError](const std::exception_ptr& error) {
        if (!firstError)
            firstError = error;
    };

    if (codex.value) {
        kept.local = *codex.value;
        succeeded = true;
    } else {
        firstError = codex.error;
    }
    for (qsizetype i = 0; i < throttled.size() && i < kept.throttled.size(); ++i) {
        if (throttled[i].value) {
            kept.throttled[i] = *throttled[i].value;
            succeeded = true;
        } else {
            keepError(throttled[i].error);
        }
    }
    for (const auto& [index, result] : localFiles)
        kept.throttled[index] = result;
    if (!localFiles.isEmpty())
        succeeded = true;
    if (remote.value) {
        kept.remote = *remote.value;
        succeeded = true;
    } else {
        if (isNoSources(remote.error))
            kept.remote.reset(); // the paired tools are gone
        keepError(remote.error);
    }
    if (generation == state->generation)
        state->kept = kept;

    if (succeeded) {
        if (const auto combined = combinedResult(kept))
            co_return AccountUsageResult(*combined);
        if (firstError)
            std::rethrow_exception(firstError);
        throw RemoteUsageError::invalidResponse();
    }
    std::rethrow_exception(firstError);
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> CompositeUsageProvider::updates() {
    auto out = AsyncChannel<QList<QuotaSnapshot>>::create();
    runDetached(forwardPushes(m_local, m_state, out), "forwarding pushed usage readings");
    return out;
}

QCoro::Task<void>
CompositeUsageProvider::forwardPushes(Provider local, std::weak_ptr<State> weakState,
                                      std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> out) {
    const auto source = local->updates();
    const auto subscription = source->subscribe();
    // The provider lives with the composite, not with this loop: once it goes, its channel
    // closes and the loop ends. Held here, it would keep itself and this loop alive forever.
    local.reset();
    while (const std::optional<QList<QuotaSnapshot>> pushed = co_await subscription.next()) {
        const auto state = weakState.lock();
        // Ends once the composite is gone or nobody listens any more.
        if (!state || out->subscriberCount() == 0)
            break;
        state->kept.local = AccountUsageResult::authenticated(*pushed);
        const std::optional<AccountUsageResult> combined = combinedResult(state->kept);
        out->send(!combined ? *pushed : combined->snapshots());
    }
    out->close();
}

QCoro::Task<void> CompositeUsageProvider::stop() {
    const auto state = m_state;
    const Provider local = m_local;
    const QList<Provider> throttled = m_throttled;
    const Provider remote = m_remote;
    ++state->generation;

    co_await local->stop();
    for (const Provider& provider : throttled)
        co_await provider->stop();
    co_await remote->stop();

    state->kept = Kept{};
    state->kept.throttled.resize(throttled.size());
    state->lastRemoteRefresh.reset();
}

} // namespace tallix
