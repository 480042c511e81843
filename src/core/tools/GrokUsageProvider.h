#pragma once
// The Grok Build usage source. Until it reads the tool's own data it reports the tool as
// not installed, so the pipeline and the settings page treat Grok Build as absent.
#include "core/domain/CodexUsageProviding.h"

#include <QPointer>

namespace tallix {

class LocalToolStatusRegistry;

class GrokUsageProvider final : public CodexUsageProviding {
public:
    explicit GrokUsageProvider(LocalToolStatusRegistry* statusRegistry);

    // Reports `notInstalled` and throws LocalToolUsageError::notInstalled.
    QCoro::Task<AccountUsageResult> refresh() override;
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    QCoro::Task<void> stop() override;

private:
    QPointer<LocalToolStatusRegistry> m_statusRegistry;
};

} // namespace tallix
