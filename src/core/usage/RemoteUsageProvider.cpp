#include "core/usage/RemoteUsageProvider.h"

#include "core/async/AsyncChannel.h"

namespace tallix {

RemoteUsageProvider::RemoteUsageProvider(Fetch fetch) : m_fetch(std::move(fetch)) {}

QCoro::Task<AccountUsageResult> RemoteUsageProvider::refresh() {
    // Copy the function first: the coroutine must not reach back into `this` after the await.
    Fetch fetch = m_fetch;
    QList<QuotaSnapshot> snapshots = co_await fetch();
    co_return AccountUsageResult::authenticated(std::move(snapshots));
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> RemoteUsageProvider::updates() {
    auto channel = std::make_shared<AsyncChannel<QList<QuotaSnapshot>>>();
    channel->close();
    return channel;
}

QCoro::Task<void> RemoteUsageProvider::stop() {
    co_return;
}

} // namespace tallix
