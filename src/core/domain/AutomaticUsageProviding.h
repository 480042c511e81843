#pragma once
#include "core/domain/CodexUsageProviding.h"

namespace tallix {

// A provider with a cheaper reading for timers, which may answer partly from kept results.
class AutomaticUsageProviding : public virtual CodexUsageProviding {
  public:
    virtual QCoro::Task<AccountUsageResult> refreshAutomatically() = 0;
};

} // namespace tallix
