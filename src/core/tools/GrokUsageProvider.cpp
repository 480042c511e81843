#include "core/tools/GrokUsageProvider.h"

#include "core/async/AsyncChannel.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"

namespace tallix {

GrokUsageProvider::GrokUsageProvider(LocalToolStatusRegistry* statusRegistry) : m_statusRegistry(statusRegistry) {}

QCoro::Task<AccountUsageResult> GrokUsageProvider::refresh() {
    if (m_statusRegistry)
        m_statusRegistry->report(LocalToolStatus::Case::notInstalled, AIToolID::grok());
    throw LocalToolUsageError(LocalToolUsageError::Case::notInstalled);
    co_return AccountUsageResult::signedOut(); // never reached; makes this a coroutine
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> GrokUsageProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> GrokUsageProvider::stop() { co_return; }

} // namespace tallix
