#pragma once
#include "core/domain/CodexUsageProviding.h"

#include <optional>

namespace tallix {

// A provider that can also read local files only, without a network request. Never throws;
// nullopt means nothing new to report.
class LocalUsageProviding : public virtual CodexUsageProviding {
  public:
    virtual QCoro::Task<std::optional<AccountUsageResult>> refreshLocalUsage() = 0;
};

} // namespace tallix
