#pragma once
// The interface of every usage source. Capabilities beyond it (LocalUsageProviding,
// ThrottledUsageProviding, AutomaticUsageProviding) are discovered with dynamic_cast;
// they inherit virtually so one provider can implement several.
#include "core/async/AsyncChannel.h"
#include "core/domain/AccountUsageResult.h"
#include "core/domain/QuotaSnapshot.h"

#include <QList>
#include <memory>
#include <qcoro/qcorotask.h>

namespace tallix {

class CodexUsageProviding {
  public:
    virtual ~CodexUsageProviding() = default;

    // One reading of the source; throws (an AppError) when this attempt produced none.
    virtual QCoro::Task<AccountUsageResult> refresh() = 0;

    // Every element is the provider's complete current list. A provider that never pushes
    // returns a channel that is already closed.
    virtual std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() = 0;

    // Ends the provider's work; called once, at quit.
    virtual QCoro::Task<void> stop() = 0;
};

} // namespace tallix
