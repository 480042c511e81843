#pragma once
// The Claude usage source; not installed until it reads Claude's own data.
#include "core/domain/LocalUsageProviding.h"
#include "core/tools/NotInstalledUsageProvider.h"

namespace tallix {

class ClaudeUsageProvider final : public NotInstalledUsageProvider, public LocalUsageProviding {
  public:
    explicit ClaudeUsageProvider(LocalToolStatusRegistry* statusRegistry)
        : NotInstalledUsageProvider(AIToolID::claude(), statusRegistry) {}

    // No local reading yet.
    QCoro::Task<std::optional<AccountUsageResult>> refreshLocalUsage() override { co_return std::nullopt; }
};

} // namespace tallix
