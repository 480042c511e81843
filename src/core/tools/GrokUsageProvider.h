#pragma once
// The Grok usage source; not installed until it reads Grok's own data.
#include "core/tools/NotInstalledUsageProvider.h"

namespace tallix {

class GrokUsageProvider final : public NotInstalledUsageProvider {
  public:
    explicit GrokUsageProvider(LocalToolStatusRegistry* statusRegistry)
        : NotInstalledUsageProvider(AIToolID::grok(), statusRegistry) {}
};

} // namespace tallix
