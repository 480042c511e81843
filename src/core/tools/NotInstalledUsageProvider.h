#pragma once
// A tool's usage source before it can read the tool's own data: it reports the tool
// as not installed, so the pipeline and the settings page treat the tool as absent.
#include "core/domain/AIToolID.h"
#include "core/domain/CodexUsageProviding.h"

#include <QPointer>

namespace tallix {

class LocalToolStatusRegistry;

class NotInstalledUsageProvider : public virtual CodexUsageProviding {
  public:
    NotInstalledUsageProvider(AIToolID toolID, LocalToolStatusRegistry* statusRegistry);

    // Reports `notInstalled` and throws LocalToolUsageError::notInstalled.
    QCoro::Task<AccountUsageResult> refresh() override;
    // Never pushes: the channel comes back closed.
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override;
    QCoro::Task<void> stop() override;

  private:
    AIToolID m_toolID;
    QPointer<LocalToolStatusRegistry> m_statusRegistry;
};

} // namespace tallix
