#pragma once
// The paired remote tools (fetched through the relay) as one more usage source. Nothing is
// paced or kept here: the composite asks it only in full refreshes and keeps the result.
#include "core/domain/CodexUsageProviding.h"

#include <QList>
#include <functional>

namespace tallix {

class RemoteUsageProvider final : public CodexUsageProviding {
  public:
    // Runs on the main thread, where the relay controller lives; throws what the relay throws.
    using Fetch = std::function<QCoro::Task<QList<QuotaSnapshot>>()>;

    explicit RemoteUsageProvider(Fetch fetch);

    // `authenticated` with whatever the fetch returns; its errors are rethrown unchanged.
    QCoro::Task<AccountUsageResult> refresh() override;
    // Already closed: remote limits are never pushed.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    QCoro::Task<void> stop() override;

  private:
    Fetch m_fetch;
};

} // namespace tallix
