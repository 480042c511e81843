#include "app/MissingCodexProvider.h"

namespace tallix {

QCoro::Task<AccountUsageResult> MissingCodexProvider::refresh() {
    throw MissingCodexError();
    co_return AccountUsageResult::signedOut(); // never reached; makes this a coroutine
}

std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> MissingCodexProvider::updates() {
    auto channel = AsyncChannel<QList<QuotaSnapshot>>::create();
    channel->close();
    return channel;
}

QCoro::Task<void> MissingCodexProvider::stop() {
    co_return;
}

} // namespace tallix
