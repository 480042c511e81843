#pragma once
// The one provider the usage store talks to. It asks the Codex provider, the paced
// local-tool providers and the remote provider, keeps the last good result of each,
// and answers with one merged list in source order: Codex, the local tools in their
// order, then the remote tools.
//
// For `remoteRefreshInterval` after a full refresh, automatic refreshes re-read only
// the Codex provider and the local files, leaving the web requests alone.
#include "core/async/Clock.h"
#include "core/async/WhenAll.h"
#include "core/domain/AutomaticUsageProviding.h"

#include <QDateTime>
#include <QList>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace tallix {

class CompositeUsageProvider final : public AutomaticUsageProviding {
  public:
    using Provider = std::shared_ptr<CodexUsageProviding>;

    CompositeUsageProvider(Provider local, QList<Provider> throttled, Provider remote,
                           std::chrono::milliseconds remoteRefreshInterval = std::chrono::seconds(60),
                           std::shared_ptr<Clock> clock = Clock::live());

    // A full refresh of every source, marked manual.
    QCoro::Task<AccountUsageResult> refresh() override;
    // Quick within the interval after the last full refresh, full otherwise.
    QCoro::Task<AccountUsageResult> refreshAutomatically() override;
    // The merged list after every push of the Codex provider.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    // Stops every source in order (Codex, local tools, remote) and forgets everything kept.
    QCoro::Task<void> stop() override;

  private:
    struct Kept {
        std::optional<AccountUsageResult> local;
        QList<std::optional<AccountUsageResult>> throttled; // by index, as long as the source list
        std::optional<AccountUsageResult> remote;
    };
    struct State {
        Kept kept;
        std::optional<QDateTime> lastRemoteRefresh;
        // Raised by stop(): refreshes that began before it keep nothing.
        int generation = 0;
    };
    using LocalFileResults = QList<std::pair<qsizetype, AccountUsageResult>>;

    static std::optional<AccountUsageResult> combinedResult(const Kept& kept);

    QCoro::Task<AccountUsageResult> refreshAllSources(QDateTime at, bool manual);
    QCoro::Task<AccountUsageResult> refreshLocalSource();
    static QCoro::Task<QList<Outcome<AccountUsageResult>>> refreshThrottledSources(QList<Provider> throttled,
                                                                                   bool manual);
    static QCoro::Task<LocalFileResults> refreshLocalToolSources(QList<Provider> throttled);
    static QCoro::Task<void> forwardPushes(Provider local, std::weak_ptr<State> weakState,
                                           std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> out);

    Provider m_local;
    QList<Provider> m_throttled;
    Provider m_remote;
    std::chrono::milliseconds m_remoteRefreshInterval;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tallix
