#pragma once
// The Claude source the provider reads: the newer of the bridge's sample and the Claude
// app's own (history with its cache); equal times go to the bridge.
#include "core/claude/ClaudeAppUsageSource.h"

#include <memory>

namespace tallix {

class ClaudeAutomaticUsageSource final : public ClaudeAppUsageSource {
  public:
    ClaudeAutomaticUsageSource(std::shared_ptr<const ClaudeAppUsageSource> bridge,
                               std::shared_ptr<const ClaudeAppUsageSource> desktop);

    // Over this computer's folders: the bridge folder in our Application Support
    // ("claude-usage"), and the Claude app's folder with its history and cache.
    static std::shared_ptr<ClaudeAutomaticUsageSource> live();
    static std::shared_ptr<ClaudeAutomaticUsageSource>
    forFolders(const QString& bridgeDirectory, const QString& claudeAppDirectory, Now now = {});

    std::optional<ClaudeAppUsageSample> latestSample() const override;

  private:
    std::shared_ptr<const ClaudeAppUsageSource> m_bridge;
    std::shared_ptr<const ClaudeAppUsageSource> m_desktop;
};

} // namespace tallix
