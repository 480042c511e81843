#include "ClaudeFilesFixture.h"

#include "core/claude/ClaudeAutomaticUsageSource.h"
#include "core/claude/ClaudeUsageProvider.h"
#include "core/tools/LocalToolStatusRegistry.h"

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace tallix;
using namespace tallix::test;
using S = LocalToolStatus::Case;

namespace {

// id, used percent, window minutes and secondary window of each row, then its stamp.
std::string describe(const AccountUsageResult& result) {
    std::string out = result.isAuthenticated() ? "authenticated:" : "signedOut:";
    for (const QuotaSnapshot& row : result.snapshots()) {
        out += " " + row.id.toStdString() + "/" + row.displayName.toStdString() + "/" +
               QString::number(row.usedPercent).toStdString() + "/" +
               std::to_string(row.windowDurationMinutes.value_or(-1));
        if (row.secondaryWindow)
            out += "+" + QString::number(row.secondaryWindow->usedPercent).toStdString() + "/" +
                   std::to_string(row.secondaryWindow->windowDurationMinutes.value_or(-1));
        out += "@" + row.updatedAt.toString(Qt::ISODate).toStdString();
    }
    return out;
}

std::string stamp(const QDateTime& at) {
    return at.toString(Qt::ISODate).toStdString();
}

class ClaudeUsageProviderFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(bridgeDir()));
        ASSERT_TRUE(QDir().mkpath(claudeDir()));
    }

    QString bridgeDir() const { return m_dir.filePath("data/Tallix/claude-usage"); }
    QString claudeDir() const { return m_dir.filePath("config/Claude"); }

    void writeHistory(const QDateTime& at, double fh, double sd) {
        ASSERT_TRUE(writeFile(claudeDir() + "/plan-usage-history.json",
                              historyBytes({historyEntry(at, orgA, fh, sd)})));
    }
    void writeCache(const QDateTime& received, const QJsonObject& response) {
        ASSERT_TRUE(
            CacheFolder(claudeDir() + "/Cache/Cache_Data").write({cachedResponse(received, response)}));
    }
    void writeBridge(const QDateTime& observed, const QJsonObject& response) {
        ASSERT_TRUE(writeFile(bridgeDir() + "/response.json", bridgeResponse(observed, response)));
    }

    // One local reading, with its status (or "none" without a registry).
    std::pair<std::string, std::optional<LocalToolStatus>> reading(bool withRegistry = true) {
        LocalToolStatusRegistry registry;
        const auto clock = [] { return now; };
        ClaudeUsageProvider provider(withRegistry ? &registry : nullptr,
                                     ClaudeAutomaticUsageSource::forFolders(bridgeDir(), claudeDir(), clock),
                                     clock);
        const auto result = await(provider.refreshLocalUsage());
        EXPECT_TRUE(result);
        if (!withRegistry)
            return {describe(result.value_or(AccountUsageResult())), std::nullopt};
        EXPECT_EQ(registry.statuses().size(), 1);
        return {describe(result.value_or(AccountUsageResult())), registry.status(AIToolID::claude())};
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ClaudeUsageProviderFiles, TheFourOutcomes) {
    // Nothing at all: waiting, authenticated with no rows.
    EXPECT_EQ(reading(), std::pair(std::string("authenticated:"),
                                   std::optional<LocalToolStatus>(S::waitingForClaudeUsage)));

    // The history alone: one "All models" row from its percentages, stamped with its time.
    writeHistory(now.addSecs(-120), 25, 40);
    EXPECT_EQ(reading(),
              std::pair("authenticated: claude/All models/25/300+40/10080@" + stamp(now.addSecs(-120)),
                        std::optional<LocalToolStatus>(S::connectedThroughClaudeApp)));

    // With the app's cached response: every row of it, stamped with the response's time.
    writeCache(now.addSecs(-60), usageResponse(now, 26, 41));
    const std::string cacheRows = "authenticated: claude/All models/26/300+41/10080@" +
                                  stamp(now.addSecs(-60)) + " claude_opus/Opus/12/10080@" +
                                  stamp(now.addSecs(-60));
    EXPECT_EQ(reading(),
              std::pair(cacheRows, std::optional<LocalToolStatus>(S::connectedThroughClaudeAppCache)));

    // A fresher bridge response wins; an equally fresh one too.
    writeBridge(now.addSecs(-30), usageResponse(now, 27, 42));
    EXPECT_EQ(reading(),
              std::pair("authenticated: claude/All models/27/300+42/10080@" + stamp(now.addSecs(-30)) +
                            " claude_opus/Opus/12/10080@" + stamp(now.addSecs(-30)),
                        std::optional<LocalToolStatus>(S::connectedThroughClaudeBridge)));
    writeBridge(now.addSecs(-60), usageResponse(now, 27, 42));
    EXPECT_EQ(reading().second, S::connectedThroughClaudeBridge);
    writeBridge(now.addSecs(-61), usageResponse(now, 27, 42));
    EXPECT_EQ(reading().second, S::connectedThroughClaudeAppCache);
}

TEST_F(ClaudeUsageProviderFiles, AgesAtEachClock) {
    const std::pair<int, bool> ages[] = {{-1800, true}, {-1801, false}, {1, false}};
    for (const auto& [offset, shown] : ages) {
        SCOPED_TRACE(offset);
        // The history sample's own time.
        writeHistory(now.addSecs(offset), 25, 40);
        EXPECT_EQ(reading().second, shown ? S::connectedThroughClaudeApp : S::waitingForClaudeUsage);

        // The cached response's time, beside a sample shown on its own.
        writeHistory(now.addSecs(-1800), 25, 40);
        writeCache(now.addSecs(offset), usageResponse(now, 25, 40));
        EXPECT_EQ(reading().second, shown ? S::connectedThroughClaudeAppCache : S::connectedThroughClaudeApp);
        ASSERT_TRUE(QFile::remove(claudeDir() + "/plan-usage-history.json"));
        ASSERT_TRUE(QDir(claudeDir() + "/Cache").removeRecursively());

        // The bridge's "observedAt".
        writeBridge(now.addSecs(offset), usageResponse(now, 25, 40));
        EXPECT_EQ(reading().second, shown ? S::connectedThroughClaudeBridge : S::waitingForClaudeUsage);
        ASSERT_TRUE(QFile::remove(bridgeDir() + "/response.json"));
    }
}

TEST_F(ClaudeUsageProviderFiles, WithoutARegistryTheResultsAreTheSame) {
    EXPECT_EQ(reading(false).first, reading(true).first);
    writeHistory(now.addSecs(-120), 25, 40);
    EXPECT_EQ(reading(false).first, reading(true).first);
    writeCache(now.addSecs(-60), usageResponse(now, 26, 41));
    EXPECT_EQ(reading(false).first, reading(true).first);
    writeBridge(now.addSecs(-30), usageResponse(now, 27, 42));
    EXPECT_EQ(reading(false).first, reading(true).first);
}

TEST_F(ClaudeUsageProviderFiles, RefreshNeverThrowsAndUpdatesEndAtOnce) {
    LocalToolStatusRegistry registry;
    ClaudeUsageProvider provider(&registry, ClaudeAutomaticUsageSource::forFolders(bridgeDir(), claudeDir()));
    const auto outcome = awaitOutcome(provider.refresh());
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.value, AccountUsageResult::authenticated({}));
    EXPECT_EQ(registry.status(AIToolID::claude()), S::waitingForClaudeUsage);

    const auto updates = provider.updates();
    EXPECT_TRUE(updates->isClosed());
    EXPECT_FALSE(awaitOutcome(provider.stop()).error);
}

TEST(ClaudeUsageProvider, OneAttemptOverASample) {
    using O = ClaudeAppUsageSample::Origin;
    const auto response = [](const QDateTime& at, const char* payload) {
        return ClaudeDesktopCachedUsage{*JSONValue::parse(payload), at};
    };
    const char* current = R"({"five_hour":{"utilization":5,"resets_at":"2026-03-01T13:00:00Z"}})";
    const char* expired = R"({"five_hour":{"utilization":5,"resets_at":"2026-03-01T11:00:00Z"}})";
    const auto sample = [](qint64 age, std::optional<double> session,
                           std::optional<ClaudeDesktopCachedUsage> cached, O origin) {
        return ClaudeAppUsageSample{now.addSecs(-age), session, std::nullopt, orgA,
                                    std::move(cached), origin};
    };
    struct Row {
        const char* name;
        ClaudeAppUsageSample sample;
        std::optional<LocalToolStatus> withResponse;    // attempt A
        std::optional<LocalToolStatus> withPercentages; // attempt B
    };
    const Row rows[] = {
        {"bridge with a valid response", sample(10, 30, response(now.addSecs(-10), current), O::bridge),
         S::connectedThroughClaudeBridge, S::connectedThroughClaudeApp},
        {"desktop with a valid response", sample(10, 30, response(now.addSecs(-10), current), O::desktop),
         S::connectedThroughClaudeAppCache, S::connectedThroughClaudeApp},
        {"a sample 1800 s old", sample(1800, 30, response(now.addSecs(-1800), current), O::desktop),
         S::connectedThroughClaudeAppCache, S::connectedThroughClaudeApp},
        {"a sample 1801 s old", sample(1801, 30, response(now.addSecs(-10), current), O::desktop),
         std::nullopt, std::nullopt},
        {"a sample 1 s ahead", sample(-1, 30, response(now.addSecs(-10), current), O::desktop), std::nullopt,
         std::nullopt},
        {"a response 1801 s old", sample(10, 30, response(now.addSecs(-1801), current), O::bridge),
         std::nullopt, S::connectedThroughClaudeApp},
        {"a response 1 s ahead", sample(10, 30, response(now.addSecs(1), current), O::bridge), std::nullopt,
         S::connectedThroughClaudeApp},
        {"a response that has expired", sample(10, 30, response(now.addSecs(-10), expired), O::bridge),
         std::nullopt, S::connectedThroughClaudeApp},
        {"no response", sample(10, 30, std::nullopt, O::desktop), std::nullopt, S::connectedThroughClaudeApp},
        {"neither percentage nor response", sample(10, std::nullopt, std::nullopt, O::desktop), std::nullopt,
         std::nullopt},
    };
    for (const Row& row : rows) {
        const auto a = ClaudeUsageProvider::claudeAppResult(row.sample, true, now);
        const auto b = ClaudeUsageProvider::claudeAppResult(row.sample, false, now);
        EXPECT_EQ(a ? std::optional(a->status) : std::nullopt, row.withResponse) << row.name;
        EXPECT_EQ(b ? std::optional(b->status) : std::nullopt, row.withPercentages) << row.name;
        if (a)
            EXPECT_EQ(a->result.snapshots().first().updatedAt, row.sample.cachedUsage->recordedAt)
                << row.name;
        if (b) {
            ASSERT_EQ(b->result.snapshots().size(), 1) << row.name;
            EXPECT_EQ(b->result.snapshots().first().displayName, "All models");
            EXPECT_EQ(b->result.snapshots().first().updatedAt, row.sample.recordedAt) << row.name;
        }
    }
    EXPECT_EQ(ClaudeUsageProvider::claudeAppResult(std::nullopt, true, now), std::nullopt);
}
