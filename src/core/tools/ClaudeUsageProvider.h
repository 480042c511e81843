#pragma once
// The Claude usage source. Until it reads the tool's own data it reports the tool as
// not installed, so the pipeline and the settings page treat Claude as absent.
#include "core/domain/LocalUsageProviding.h"

#include <QPointer>

namespace tallix {

class LocalToolStatusRegistry;

class ClaudeUsageProvider final : public LocalUsageProviding {
public:
    explicit ClaudeUsageProvider(LocalToolStatusRegistry* statusRegistry);

    // Reports `notInstalled` and throws LocalToolUsageError::notInstalled.
    QCoro::Task<AccountUsageResult> refresh() override;
    // No local reading yet.
    QCoro::Task<std::optional<AccountUsageResult>> refreshLocalUsage() override;
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    QCoro::Task<void> stop() override;

private:
    QPointer<LocalToolStatusRegistry> m_statusRegistry;
};

} // namespace tallix
