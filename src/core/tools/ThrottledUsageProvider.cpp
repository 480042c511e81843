#include "core/tools/ThrottledUsageProvider.h"

#include "core/async/AppError.h"
#include "core/async/AsyncChannel.h"
#include "core/async/CancelToken.h"
#include "core/async/Detached.h"
#include "core/async/ResumeOnce.h"
#include "core/tools/LocalToolUsageError.h"

#include <algorithm>

namespace tallix {

using std::chrono::milliseconds;

ThrottledUsageProvider::Delays ThrottledUsageProvider::delaysAfterResult(const Pacing& pacing,
                                                                         const AccountUsageResult& result) {
    if (result.isSignedOut())
        return {pacing.signedOutRetryInterval, milliseconds(0)}; // a person may always retry a sign-in
    return {pacing.minimumInterval, std::min(pacing.minimumInterval, pacing.manualMinimumInterval)};
}

ThrottledUsageProvider::Delays ThrottledUsageProvider::delaysAfterError(const Pacing& pacing,
                                                                        const std::exception_ptr& error) {
    milliseconds automatic = pacing.failureRetryInterval;
    using Case = LocalToolUsageError::Case;
    const std::optional<Case> errorCase =
        readError<LocalToolUsageError>(error, &LocalToolUsageError::errorCase);
    if (errorCase == Case::rateLimited)
        return {pacing.rateLimitedInterval, pacing.rateLimitedInterval};
    if (errorCase == Case::notInstalled || errorCase == Case::notSignedIn)
        automatic = pacing.signedOutRetryInterval;
    else if (errorCase == Case::keychainAccessDenied)
        automatic = pacing.accessDeniedRetryInterval;
    return {automatic, std::min(automatic, pacing.manualMinimumInterval)};
}

ThrottledUsageProvider::ThrottledUsageProvider(std::shared_ptr<CodexUsageProviding> base, Pacing pacing,
                                               std::shared_ptr<Clock> clock)
    : m_base(std::move(base)), m_pacing(pacing), m_clock(std::move(clock)) {}

QCoro::Task<AccountUsageResult> ThrottledUsageProvider::refresh(bool manual) {
    const auto state = m_state;
    const auto clock = m_clock;
    const milliseconds waitLimit = m_pacing.waitLimit;

    const QDateTime t = clock->now();
    const std::optional<QDateTime>& due = manual ? state->nextManualRefresh : state->nextAutomaticRefresh;
    SharedTask<AccountUsageResult> running;
    if (state->inFlight) {
        running = *state->inFlight; // join whatever the due time
    } else {
        if (due && t < *due) {
            if (state->lastResult)
                co_return AccountUsageResult(*state->lastResult); // a copy: co_return moves from lvalues
            if (state->lastError)
                std::rethrow_exception(state->lastError);
        }
        running = startRefresh();
    }

    const std::optional<Outcome<AccountUsageResult>> outcome = co_await wait(running, waitLimit, clock);
    if (outcome) {
        if (outcome->error)
            std::rethrow_exception(outcome->error);
        co_return AccountUsageResult(*outcome->value);
    }
    // Too slow: answer from what is kept; the reading is recorded when it ends.
    if (state->lastResult)
        co_return AccountUsageResult(*state->lastResult); // a copy: co_return moves from lvalues
    if (state->lastError)
        std::rethrow_exception(state->lastError);
    throw LocalToolUsageError(LocalToolUsageError::Case::timedOut);
}

SharedTask<AccountUsageResult> ThrottledUsageProvider::startRefresh() {
    SharedTask<AccountUsageResult> task(runRefresh(m_base, m_state, m_state->generation, m_pacing, m_clock));
    // A source that answers without suspending has already been recorded.
    if (!task.isFinished())
        m_state->inFlight = task;
    return task;
}

QCoro::Task<AccountUsageResult> ThrottledUsageProvider::runRefresh(std::shared_ptr<CodexUsageProviding> base,
                                                                   std::weak_ptr<State> weakState,
                                                                   int generation, Pacing pacing,
                                                                   std::shared_ptr<Clock> clock) {
    Outcome<AccountUsageResult> outcome;
    try {
        outcome.value.emplace(co_await base->refresh());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    if (const auto state = weakState.lock())
        finishRefresh(*state, outcome, generation, pacing, *clock);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

void ThrottledUsageProvider::finishRefresh(State& state, const Outcome<AccountUsageResult>& outcome,
                                           int generation, const Pacing& pacing, const Clock& clock) {
    if (generation != state.generation)
        return;
    state.inFlight.reset();
    const QDateTime t = clock.now();
    Delays delays{};
    if (outcome.error) {
        state.lastError = outcome.error;
        delays = delaysAfterError(pacing, outcome.error);
    } else {
        state.lastResult = *outcome.value;
        state.lastError = nullptr;
        delays = delaysAfterResult(pacing, *outcome.value);
    }
    state.nextAutomaticRefresh = t.addMSecs(delays.automatic.count());
    state.nextManualRefresh = t.addMSecs(delays.manual.count());
}

QCoro::Task<std::optional<Outcome<AccountUsageResult>>>
ThrottledUsageProvider::wait(SharedTask<AccountUsageResult> running, milliseconds limit,
                             std::shared_ptr<Clock> clock) {
    using Answer = std::optional<Outcome<AccountUsageResult>>;
    const auto once = ResumeOnce<Answer>::make();
    const CancelToken timerToken;

    runDetached(
        [](std::shared_ptr<ResumeOnce<Answer>> once, std::shared_ptr<Clock> clock, milliseconds limit,
           CancelToken token) -> QCoro::Task<void> {
            co_await clock->sleep(std::max(limit, milliseconds(0)), token);
            if (!token.isCancelled())
                once->resume(std::nullopt);
        }(once, clock, limit, timerToken),
        "timing a paced usage reading");

    runDetached(
        [](std::shared_ptr<ResumeOnce<Answer>> once, SharedTask<AccountUsageResult> running,
           CancelToken token) -> QCoro::Task<void> {
            Outcome<AccountUsageResult> outcome;
            try {
                outcome.value.emplace(co_await running.result());
            } catch (...) {
                outcome.error = std::current_exception();
            }
            token.cancel();
            once->resume(std::move(outcome));
        }(once, running, timerToken),
        "waiting for a paced usage reading");

    co_return co_await once->wait();
}

QCoro::Task<std::optional<AccountUsageResult>> ThrottledUsageProvider::refreshLocalUsage() {
    const auto state = m_state;
    const auto base = m_base;
    const int generation = state->generation;
    auto* local = dynamic_cast<LocalUsageProviding*>(base.get());
    if (!local)
        co_return std::nullopt;
    std::optional<AccountUsageResult> result = co_await local->refreshLocalUsage();
    if (!result || state->generation != generation)
        co_return std::nullopt;
    state->lastResult = *result;
    co_return result;
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> ThrottledUsageProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> ThrottledUsageProvider::stop() {
    const auto state = m_state;
    const auto base = m_base;
    ++state->generation;
    state->inFlight.reset();
    co_await base->stop();
    state->lastResult.reset();
    state->lastError = nullptr;
    state->nextAutomaticRefresh.reset();
    state->nextManualRefresh.reset();
}

} // namespace tallix
