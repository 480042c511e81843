#include "core/tools/LocalToolProviders.h"

#include "core/claude/ClaudeAutomaticUsageSource.h"
#include "core/claude/ClaudeUsageProvider.h"
#include "core/cursor/CursorStateDatabase.h"
#include "core/cursor/CursorUsageProvider.h"
#include "core/grok/GrokBuildAuthFile.h"
#include "core/grok/GrokUsageProvider.h"
#include "core/tools/NetworkUsageHTTPClient.h"

namespace tallix::LocalToolProviders {

using namespace std::chrono_literals;

ThrottledUsageProvider::Pacing claudePacing() {
    return {.minimumInterval = 300s,
            .manualMinimumInterval = 60s,
            .signedOutRetryInterval = 30s,
            .failureRetryInterval = 120s,
            .rateLimitedInterval = 900s,
            .accessDeniedRetryInterval = 3600s,
            .waitLimit = 15s};
}

ThrottledUsageProvider::Pacing webToolPacing() {
    return {.minimumInterval = 120s,
            .manualMinimumInterval = 20s,
            .signedOutRetryInterval = 30s,
            .failureRetryInterval = 120s,
            .rateLimitedInterval = 600s,
            .accessDeniedRetryInterval = 3600s,
            .waitLimit = 15s};
}

QList<std::shared_ptr<CodexUsageProviding>> make(LocalToolStatusRegistry* statusRegistry,
                                                 std::shared_ptr<Clock> clock) {
    return {
        std::make_shared<ThrottledUsageProvider>(
            std::make_shared<ClaudeUsageProvider>(statusRegistry, ClaudeAutomaticUsageSource::live()),
            claudePacing(), clock),
        std::make_shared<ThrottledUsageProvider>(
            std::make_shared<CursorUsageProvider>(
                std::make_shared<CursorStateDatabase>(CursorStateDatabase::defaultPath()),
                std::make_shared<NetworkUsageHTTPClient>(), statusRegistry, clock),
            webToolPacing(), clock),
        std::make_shared<ThrottledUsageProvider>(
            std::make_shared<GrokUsageProvider>(
                std::make_shared<GrokBuildAuthFile>(GrokBuildAuthFile::forCurrentUser()),
                std::make_shared<NetworkUsageHTTPClient>(), statusRegistry,
                GrokUsageProvider::defaultRefreshSignIn(), GrokUsageProvider::defaultSignInRefreshInterval,
                clock),
            webToolPacing(), clock),
    };
}

} // namespace tallix::LocalToolProviders
