#include "core/claude/ClaudeAutomaticUsageSource.h"

#include "core/claude/ClaudeAppUsageHistory.h"
#include "core/claude/ClaudeUsageBridgeSource.h"
#include "core/system/AppPaths.h"

namespace tallix {

ClaudeAutomaticUsageSource::ClaudeAutomaticUsageSource(std::shared_ptr<const ClaudeAppUsageSource> bridge,
                                                       std::shared_ptr<const ClaudeAppUsageSource> desktop)
    : m_bridge(std::move(bridge)), m_desktop(std::move(desktop)) {}

std::shared_ptr<ClaudeAutomaticUsageSource> ClaudeAutomaticUsageSource::live() {
    return forFolders(AppPaths::applicationSupportDirectory() + QStringLiteral("/claude-usage"),
                      AppPaths::claudeAppApplicationSupportDirectory());
}

std::shared_ptr<ClaudeAutomaticUsageSource>
ClaudeAutomaticUsageSource::forFolders(const QString& bridgeDirectory, const QString& claudeAppDirectory,
                                       Now now) {
    auto desktop = std::make_shared<ClaudeAppUsageHistory>(claudeAppDirectory,
                                                           ClaudeAppUsageHistory::ReadCachedUsage(), now);
    auto bridge = std::make_shared<ClaudeUsageBridgeSource>(bridgeDirectory, desktop->fileURL(), now);
    return std::make_shared<ClaudeAutomaticUsageSource>(std::move(bridge), std::move(desktop));
}

std::optional<ClaudeAppUsageSample> ClaudeAutomaticUsageSource::latestSample() const {
    auto bridge = m_bridge->latestSample();
    auto desktop = m_desktop->latestSample();
    if (bridge && desktop)
        return desktop->recordedAt > bridge->recordedAt ? desktop : bridge;
    return bridge ? bridge : desktop;
}

} // namespace tallix
