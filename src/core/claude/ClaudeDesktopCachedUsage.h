#pragma once
// One checked Claude usage response with the time it was received (from the Claude
// app's HTTP cache) or observed (by the bridge).
#include "core/json/JSONValue.h"

#include <QDateTime>

namespace tallix {

struct ClaudeDesktopCachedUsage {
    JSONValue payload; // always an object that passed ClaudeDesktopUsageCache::validatedPayload
    QDateTime recordedAt;

    friend bool operator==(const ClaudeDesktopCachedUsage&, const ClaudeDesktopCachedUsage&) = default;
};

} // namespace tallix
