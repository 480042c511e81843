#include "core/tools/LocalToolProviders.h"
#include "core/async/VirtualClock.h"
#include "core/claude/ClaudeUsageProvider.h"
#include "core/cursor/CursorUsageProvider.h"
#include "core/grok/GrokUsageProvider.h"
#include "core/tools/LocalToolGuidance.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/LocalToolUsageError.h"

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;
using S = LocalToolStatus::Case;

TEST(LocalToolProvidersTest, BuildsClaudeCursorAndGrokWithTheirPacing) {
    LocalToolStatusRegistry registry;
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));
    const auto providers = LocalToolProviders::make(&registry, clock);
    ASSERT_EQ(providers.size(), 3);

    const ThrottledUsageProvider::Pacing claude{300s, 60s, 30s, 120s, 900s, 3600s, 15s};
    const ThrottledUsageProvider::Pacing web{120s, 20s, 30s, 120s, 600s, 3600s, 15s};
    std::vector<ThrottledUsageProvider*> paced;
    for (const auto& p : providers) {
        paced.push_back(dynamic_cast<ThrottledUsageProvider*>(p.get()));
        ASSERT_TRUE(paced.back());
    }
    EXPECT_EQ(paced[0]->pacing(), claude);
    EXPECT_EQ(paced[1]->pacing(), web);
    EXPECT_EQ(paced[2]->pacing(), web);
    EXPECT_TRUE(dynamic_cast<ClaudeUsageProvider*>(paced[0]->base().get()));
    EXPECT_TRUE(dynamic_cast<CursorUsageProvider*>(paced[1]->base().get()));
    EXPECT_TRUE(dynamic_cast<GrokUsageProvider*>(paced[2]->base().get()));

    // Each reports into the registry it was given (what it reports depends on this computer).
    for (const auto& p : providers)
        awaitOutcome(p->refresh());
    // The test home holds no Claude files.
    EXPECT_EQ(registry.status(AIToolID::claude()), S::waitingForClaudeUsage);
    EXPECT_NE(registry.status(AIToolID::cursor()), S::unknown);
    EXPECT_NE(registry.status(AIToolID::grok()), S::unknown);
    EXPECT_EQ(*awaitOutcome(paced[0]->refreshLocalUsage()).value, AccountUsageResult::authenticated({}));
}

TEST(LocalToolGuidanceTest, RowsAreInOrder) {
    QStringList ids;
    for (const auto& row : LocalToolGuidance::supported())
        ids.append(row.id.rawValue);
    EXPECT_EQ(ids, QStringList({"chatGPT", "claude", "cursor", "grok"}));
    EXPECT_FALSE(LocalToolGuidance::forTool(AIToolID::gemini()));
}

TEST(LocalToolGuidanceTest, PresentsEachStatus) {
    const auto claude = *LocalToolGuidance::forTool(AIToolID::claude());
    const auto cursor = *LocalToolGuidance::forTool(AIToolID::cursor());
    const auto grok = *LocalToolGuidance::forTool(AIToolID::grok());
    const QString apiKey =
        "Claude Code uses an API key. Tallix checks the Claude app session automatically for plan limits.";
    struct Row {
        LocalToolGuidance guidance;
        LocalToolStatus status;
        QString text;
        bool needsAttention;
    };
    const Row rows[] = {
        {cursor, S::unknown, "Checking\u2026", false},
        {claude, S::apiKeyOnly, apiKey, false},
        {grok, S::connected, "Connected \u00B7 Grok Build sign-in on this computer", false},
        {claude, S::connectedThroughClaudeApp,
         "Connected \u00B7 Claude app on this computer. Reset times unavailable.", false},
        {claude, S::connectedThroughClaudeAppCache, "Connected \u00B7 Claude app cache on this computer",
         false},
        {claude, S::connectedThroughClaudeBridge, "Connected \u00B7 Refreshing automatically through Claude",
         false},
        {claude, S::waitingForClaudeUsage, "Waiting for Claude usage. Tallix checks automatically.", false},
        {grok, S::notInstalled, "Not installed.", false},
        {cursor, S::signedOut, "Not connected. Open Cursor and sign in.", false},
        {claude, S::signedOut, "No Claude session found on this computer. Tallix checks automatically.",
         false},
        {grok, S::credentialExpired, "Sign-in expired. Run `grok login` in a terminal to sign in again.",
         true},
        {claude, S::apiKeyHelperSignInExpired, apiKey, true},
        {claude, S::missingScope, "Waiting for Claude usage. Tallix retries automatically.", true},
        {cursor, S::missingScope, "This sign-in cannot read limits. Sign out and sign in again.", true},
        {cursor, S::rateLimited, "The provider is rate limiting usage checks. Tallix will retry later.",
         true},
        {claude, S::keychainAccessDenied,
         "Linux blocked reading local Claude credentials. Tallix retries automatically.", true},
        {cursor, LocalToolStatus::fromError(LocalToolUsageError::http(500)), "The provider returned HTTP 500",
         true},
    };
    for (const Row& row : rows) {
        const auto presentation = row.guidance.presentation(row.status);
        EXPECT_EQ(presentation.text, row.text) << row.guidance.id.rawValue.toStdString();
        EXPECT_EQ(presentation.needsAttention, row.needsAttention) << row.text.toStdString();
    }
}
