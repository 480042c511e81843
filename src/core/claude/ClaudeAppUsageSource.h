#pragma once
// Where Claude app usage samples come from. Implementations block on file reads (call
// them on the pool), keep no state of their own and may be called from several threads.
#include "core/claude/ClaudeAppUsageSample.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace tallix {

class ClaudeAppUsageSource {
  public:
    using Now = std::function<QDateTime()>;

    virtual ~ClaudeAppUsageSource() = default;

    // The newest usable sample, or nothing. Never throws.
    virtual std::optional<ClaudeAppUsageSample> latestSample() const = 0;
};

} // namespace tallix
