#pragma once
// The Cursor usage source; not installed until it reads Cursor's own data.
#include "core/tools/NotInstalledUsageProvider.h"

namespace tallix {

class CursorUsageProvider final : public NotInstalledUsageProvider {
  public:
    explicit CursorUsageProvider(LocalToolStatusRegistry* statusRegistry)
        : NotInstalledUsageProvider(AIToolID::cursor(), statusRegistry) {}
};

} // namespace tallix
