#include "core/tools/CursorUsageProvider.h"

#include "core/async/AsyncChannel.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"

namespace tallix {

CursorUsageProvider::CursorUsageProvider(LocalToolStatusRegistry* statusRegistry) : m_statusRegistry(statusRegistry) {}

QCoro::Task<AccountUsageResult> CursorUsageProvider::refresh() {
    if (m_statusRegistry)
        m_statusRegistry->report(LocalToolStatus::Case::notInstalled, AIToolID::cursor());
    throw LocalToolUsageError(LocalToolUsageError::Case::notInstalled);
    co_return AccountUsageResult::signedOut(); // never reached; makes this a coroutine
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> CursorUsageProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> CursorUsageProvider::stop() { co_return; }

} // namespace tallix
