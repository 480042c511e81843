#pragma once
// Builds the local-tool usage sources of the pipeline: Claude, Cursor and Grok Build,
// each wrapped in its own pacing. Their order is the order of their snapshots in every
// merged list.
#include "core/async/Clock.h"
#include "core/domain/CodexUsageProviding.h"
#include "core/tools/ThrottledUsageProvider.h"

#include <QList>
#include <memory>

namespace tallix {

class LocalToolStatusRegistry;

namespace LocalToolProviders {

ThrottledUsageProvider::Pacing claudePacing();
// Cursor and Grok Build share their pacing.
ThrottledUsageProvider::Pacing webToolPacing();

// Claude, Cursor and Grok Build, in that order, each a ThrottledUsageProvider
// reporting into `statusRegistry`.
QList<std::shared_ptr<CodexUsageProviding>> make(LocalToolStatusRegistry* statusRegistry,
                                                 std::shared_ptr<Clock> clock = Clock::live());

} // namespace LocalToolProviders
} // namespace tallix
