#include "core/tools/NotInstalledUsageProvider.h"

#include "core/async/AsyncChannel.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"

namespace tallix {

NotInstalledUsageProvider::NotInstalledUsageProvider(AIToolID toolID, LocalToolStatusRegistry* statusRegistry)
    : m_toolID(std::move(toolID)), m_statusRegistry(statusRegistry) {}

QCoro::Task<AccountUsageResult> NotInstalledUsageProvider::refresh() {
    if (m_statusRegistry)
        m_statusRegistry->report(LocalToolStatus::Case::notInstalled, m_toolID);
    throw LocalToolUsageError(LocalToolUsageError::Case::notInstalled);
    co_return AccountUsageResult::signedOut(); // never reached; makes this a coroutine
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> NotInstalledUsageProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> NotInstalledUsageProvider::stop() {
    co_return;
}

} // namespace tallix
