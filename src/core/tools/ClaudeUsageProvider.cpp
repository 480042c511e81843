#include "core/tools/ClaudeUsageProvider.h"

#include "core/async/AsyncChannel.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"

namespace tallix {

ClaudeUsageProvider::ClaudeUsageProvider(LocalToolStatusRegistry* statusRegistry) : m_statusRegistry(statusRegistry) {}

QCoro::Task<AccountUsageResult> ClaudeUsageProvider::refresh() {
    if (m_statusRegistry)
        m_statusRegistry->report(LocalToolStatus::Case::notInstalled, AIToolID::claude());
    throw LocalToolUsageError(LocalToolUsageError::Case::notInstalled);
    co_return AccountUsageResult::signedOut(); // never reached; makes this a coroutine
}

QCoro::Task<std::optional<AccountUsageResult>> ClaudeUsageProvider::refreshLocalUsage() { co_return std::nullopt; }

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> ClaudeUsageProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> ClaudeUsageProvider::stop() { co_return; }

} // namespace tallix
