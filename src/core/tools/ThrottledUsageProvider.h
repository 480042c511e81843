#pragma once
// Paces one local-tool usage source. After every outcome it sets the earliest time of
// the next automatic and of the next manual reading; until then it answers from what
// it kept. Callers arriving while a reading runs join it, nobody waits longer than the
// wait limit for it, and outcomes of readings started before stop() are dropped.
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/async/WhenAll.h"
#include "core/domain/LocalUsageProviding.h"
#include "core/domain/ThrottledUsageProviding.h"

#include <QDateTime>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace tallix {

class ThrottledUsageProvider final : public ThrottledUsageProviding, public LocalUsageProviding {
  public:
    struct Pacing {
        std::chrono::milliseconds minimumInterval;           // automatic, after a signed-in result
        std::chrono::milliseconds manualMinimumInterval;     // cap of most manual delays
        std::chrono::milliseconds signedOutRetryInterval;    // after signed out, not installed, not signed in
        std::chrono::milliseconds failureRetryInterval;      // after any other failure
        std::chrono::milliseconds rateLimitedInterval;       // automatic and manual, after rate limiting
        std::chrono::milliseconds accessDeniedRetryInterval; // automatic, after key-chain access denied
        std::chrono::milliseconds waitLimit;                 // longest wait for a running reading

        friend bool operator==(const Pacing&, const Pacing&) = default;
    };

    // The delays an outcome sets, from its time: automatic first, then manual.
    struct Delays {
        std::chrono::milliseconds automatic;
        std::chrono::milliseconds manual;
        friend bool operator==(const Delays&, const Delays&) = default;
    };
    static Delays delaysAfterResult(const Pacing& pacing, const AccountUsageResult& result);
    static Delays delaysAfterError(const Pacing& pacing, const std::exception_ptr& error);

    ThrottledUsageProvider(std::shared_ptr<CodexUsageProviding> base, Pacing pacing,
                           std::shared_ptr<Clock> clock = Clock::live());

    const std::shared_ptr<CodexUsageProviding>& base() const { return m_base; }
    const Pacing& pacing() const { return m_pacing; }

    QCoro::Task<AccountUsageResult> refresh(bool manual) override;
    // The automatic, paced reading.
    QCoro::Task<AccountUsageResult> refresh() override { return refresh(false); }
    // The wrapped source's local reading, kept as the last result; nothing when it has none.
    QCoro::Task<std::optional<AccountUsageResult>> refreshLocalUsage() override;
    // Already closed: this provider never pushes.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    // Drops the running reading and everything kept, and stops the wrapped source.
    QCoro::Task<void> stop() override;

  private:
    struct State {
        std::optional<AccountUsageResult> lastResult;
        std::exception_ptr lastError;
        std::optional<QDateTime> nextAutomaticRefresh;
        std::optional<QDateTime> nextManualRefresh;
        std::optional<SharedTask<AccountUsageResult>> inFlight;
        int generation = 0;
    };

    SharedTask<AccountUsageResult> startRefresh();
    static QCoro::Task<AccountUsageResult> runRefresh(std::shared_ptr<CodexUsageProviding> base,
                                                      std::weak_ptr<State> weakState, int generation,
                                                      Pacing pacing, std::shared_ptr<Clock> clock);
    static void finishRefresh(State& state, const Outcome<AccountUsageResult>& outcome, int generation,
                              const Pacing& pacing, const Clock& clock);
    // The running reading's outcome, or nothing when `limit` passed first. The reading
    // itself is never cancelled by a wait.
    static QCoro::Task<std::optional<Outcome<AccountUsageResult>>>
    wait(SharedTask<AccountUsageResult> running, std::chrono::milliseconds limit,
         std::shared_ptr<Clock> clock);

    std::shared_ptr<CodexUsageProviding> m_base;
    Pacing m_pacing;
    std::shared_ptr<Clock> m_clock;
    // Shared with running readings, which hold it weakly.
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tallix
