#pragma once
#include "core/domain/CodexUsageProviding.h"

namespace tallix {

// A provider with a paced refresh; `manual` is true when a person asked for it.
class ThrottledUsageProviding : public virtual CodexUsageProviding {
  public:
    virtual QCoro::Task<AccountUsageResult> refresh(bool manual) = 0;
    using CodexUsageProviding::refresh;
};

} // namespace tallix
