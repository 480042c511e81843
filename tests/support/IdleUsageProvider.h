#pragma once
// A usage provider that is never asked: a window test shows the overview readings by hand.
#include "core/async/AsyncChannel.h"
#include "core/domain/CodexUsageProviding.h"

#include <memory>

namespace tallix::test {

class IdleUsageProvider : public CodexUsageProviding {
  public:
    ~IdleUsageProvider() override { channel->close(); }
    QCoro::Task<AccountUsageResult> refresh() override { co_return AccountUsageResult::authenticated({}); }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override { return channel; }
    QCoro::Task<void> stop() override { co_return; }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> channel =
        AsyncChannel<QList<QuotaSnapshot>>::create();
};

} // namespace tallix::test
