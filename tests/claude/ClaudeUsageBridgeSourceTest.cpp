#include "ClaudeFilesFixture.h"

#include "core/claude/ClaudeAutomaticUsageSource.h"
#include "core/claude/ClaudeDesktopUsageCache.h"
#include "core/claude/ClaudeUsageBridgeSource.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;
using namespace tallix::test;

namespace {

QJsonObject usage() {
    return usageResponse(now, 25, 40);
}

// The same JSON object, `size` bytes long.
QByteArray paddedTo(QByteArray json, qsizetype size) {
    return json.insert(1, QByteArray(size - json.size(), ' '));
}

} // namespace

TEST(ClaudeUsageBridge, SampleFromAResponse) {
    const QDateTime observed = now.addSecs(-60);
    const auto sample =
        ClaudeUsageBridgeSource::sample(bridgeResponse(observed, usage(), orgA.toUpper()), now);
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->recordedAt, observed);
    EXPECT_EQ(sample->sessionPercent, 25);
    EXPECT_EQ(sample->weeklyPercent, 40);
    EXPECT_EQ(sample->organizationID, orgA) << "lower case";
    EXPECT_EQ(sample->origin, ClaudeAppUsageSample::Origin::bridge);
    const JSONValue usageValue = *JSONValue::parse(QJsonDocument(usage()).toJson());
    EXPECT_EQ(
        sample->cachedUsage,
        (ClaudeDesktopCachedUsage{*ClaudeDesktopUsageCache::validatedPayload(usageValue, now), observed}));

    const auto limits = ClaudeUsageBridgeSource::sample(
        bridgeResponse(observed,
                       QJsonObject{{"limits", QJsonArray{QJsonObject{{"kind", "weekly_all"},
                                                                     {"percent", 7},
                                                                     {"resets_at", iso(now.addDays(1))}}}}}),
        now);
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->sessionPercent, std::nullopt);
    EXPECT_EQ(limits->weeklyPercent, 7);
}

TEST(ClaudeUsageBridge, ResponseRules) {
    QJsonObject reset = usage();
    reset["five_hour"] = QJsonObject{{"utilization", 1}, {"resets_at", iso(now.addSecs(-1))}};
    reset["seven_day"] = reset["five_hour"];
    reset["seven_day_opus"] = reset["five_hour"];
    const QByteArray padded = paddedTo(bridgeResponse(now, usage()), 262144);
    const std::pair<const char*, std::pair<QByteArray, bool>> cases[] = {
        {"schema version as text", {bridgeResponse(now, usage(), orgA, "1"), true}},
        {"schema version 2", {bridgeResponse(now, usage(), orgA, 2), false}},
        {"observed 1800 s ago", {bridgeResponse(now.addSecs(-1800), usage()), true}},
        {"observed 1801 s ago", {bridgeResponse(now.addSecs(-1801), usage()), false}},
        {"observed 1 s ahead", {bridgeResponse(now.addSecs(1), usage()), false}},
        {"not a UUID", {bridgeResponse(now, usage(), "org"), false}},
        {"every window reset", {bridgeResponse(now, reset), false}},
        {"256 KiB", {padded, true}},
        {"one byte more", {padded + ' ', false}},
        {"no usage",
         {R"({"schemaVersion":1,"observedAt":")" + iso(now).toUtf8() + R"(","organizationID":")" +
              orgA.toUtf8() + R"("})",
          false}},
        {"observedAt not a date",
         {QByteArray(bridgeResponse(now, usage())).replace("2026-03-01T12:00:00", "now"), false}},
        {"an array", {"[]", false}},
    };
    for (const auto& [name, c] : cases)
        EXPECT_EQ(ClaudeUsageBridgeSource::sample(c.first, now).has_value(), c.second) << name;
}

class ClaudeUsageBridgeFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(bridgeDir()));
        ASSERT_TRUE(writeFile(responsePath(), bridgeResponse(observed, usage())));
    }

    QString bridgeDir() const { return m_dir.filePath("claude-usage"); }
    QString responsePath() const { return bridgeDir() + "/response.json"; }
    QString statusPath() const { return bridgeDir() + "/status.json"; }
    QString historyPath() const { return m_dir.filePath("plan-usage-history.json"); }

    std::optional<ClaudeAppUsageSample> read(ClaudeUsageBridgeSource::ReadFile reader = {}) const {
        return ClaudeUsageBridgeSource(
                   bridgeDir(), historyPath(), [] { return now; }, std::move(reader))
            .latestSample();
    }

    const QDateTime observed = now.addSecs(-600);
    QTemporaryDir m_dir;
};

TEST_F(ClaudeUsageBridgeFiles, OnlyTheUsersOwnRegularFiles) {
    EXPECT_TRUE(read());

    const QByteArray padded = paddedTo(bridgeResponse(observed, usage()), 262144);
    ASSERT_TRUE(writeFile(responsePath(), padded));
    EXPECT_TRUE(read()) << "262,144 bytes";
    ASSERT_TRUE(writeFile(responsePath(), padded + ' '));
    EXPECT_EQ(read(), std::nullopt) << "262,145 bytes";

    ASSERT_TRUE(writeFile(m_dir.filePath("elsewhere.json"), bridgeResponse(observed, usage())));
    ASSERT_TRUE(QFile::remove(responsePath()));
    ASSERT_TRUE(QFile::link(m_dir.filePath("elsewhere.json"), responsePath()));
    EXPECT_EQ(read(), std::nullopt) << "a symbolic link";

    ASSERT_TRUE(QFile::remove(responsePath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(responsePath()).constData(), 0600), 0);
    EXPECT_EQ(read(), std::nullopt) << "a FIFO, without blocking";

    ASSERT_TRUE(QFile::remove(responsePath()));
    EXPECT_EQ(read(), std::nullopt) << "missing";

    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_TRUE(writeFile(responsePath(), bridgeResponse(observed, usage())));
    ASSERT_EQ(::chown(QFile::encodeName(responsePath()).constData(), 65534, 65534), 0);
    EXPECT_EQ(read(), std::nullopt) << "another user's file";
}

TEST_F(ClaudeUsageBridgeFiles, StatusInAndOutOfItsWindow) {
    struct Row {
        const char* name;
        QByteArray status;
        bool kept;
    };
    const Row rows[] = {
        {"unavailable after the observation", bridgeStatus(observed.addSecs(1), "unavailable"), false},
        {"unavailable at the observation", bridgeStatus(observed, "unavailable"), false},
        {"unavailable now", bridgeStatus(now, "unavailable"), false},
        {"unavailable before the observation", bridgeStatus(observed.addSecs(-1), "unavailable"), true},
        {"unavailable in the future", bridgeStatus(now.addSecs(1), "unavailable"), true},
        {"another state", bridgeStatus(now, "available"), true},
        {"another organization", bridgeStatus(now, "ok", orgB), false},
        {"the same organization in upper case", bridgeStatus(now, "ok", orgA.toUpper()), true},
        {"an organization that is no UUID", bridgeStatus(now, "ok", "someone"), true},
        {"another organization before the observation", bridgeStatus(observed.addSecs(-1), "ok", orgB), true},
        {"schema version 2", bridgeStatus(now, "unavailable", QJsonValue::Undefined, 2), true},
        {"schema version as text", bridgeStatus(now, "unavailable", QJsonValue::Undefined, "1"), false},
        {"4 KiB", paddedTo(bridgeStatus(now, "unavailable"), 4096), false},
        {"over 4 KiB", paddedTo(bridgeStatus(now, "unavailable"), 4097), true},
        {"not JSON", "unavailable", true},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(writeFile(statusPath(), row.status));
        EXPECT_EQ(read().has_value(), row.kept) << row.name;
    }
}

TEST_F(ClaudeUsageBridgeFiles, TheAppSeenWithAnotherOrganizationLaterWithdraws) {
    struct Row {
        const char* name;
        QByteArray history;
        bool kept;
    };
    const Row rows[] = {
        {"another organization later", historyBytes({historyEntry(observed.addSecs(1), orgB, 1)}), false},
        {"another organization named later, without usage",
         historyBytes(
             {historyEntry(observed.addSecs(-5), orgA, 1), historyEntry(observed.addSecs(5), orgB, {})}),
         false},
        {"the same organization later", historyBytes({historyEntry(now, orgA.toUpper(), 1)}), true},
        {"another organization at the observation", historyBytes({historyEntry(observed, orgB, 1)}), true},
        {"another organization earlier", historyBytes({historyEntry(observed.addSecs(-1), orgB, 1)}), true},
        {"another organization in the future", historyBytes({historyEntry(now.addSecs(1), orgB, 1)}), true},
        {"unreadable history", "{", true},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(writeFile(historyPath(), row.history));
        EXPECT_EQ(read().has_value(), row.kept) << row.name;
    }
}

TEST_F(ClaudeUsageBridgeFiles, ARewriteBetweenTheTwoReadsGivesNothing) {
    int responseReads = 0;
    const auto rewriting = [&](const QString& path, qint64 limit) {
        if (path == responsePath() && ++responseReads == 2)
            writeFile(path, bridgeResponse(observed.addSecs(1), usage()));
        return ClaudeUsageBridgeSource::read(path, limit);
    };
    EXPECT_EQ(read(rewriting), std::nullopt);
    EXPECT_EQ(responseReads, 2);
    responseReads = 0;
    EXPECT_TRUE(read(rewriting)) << "rewritten with the same bytes";
}

namespace {

class FixedSource final : public ClaudeAppUsageSource {
  public:
    explicit FixedSource(std::optional<ClaudeAppUsageSample> sample) : m_sample(std::move(sample)) {}
    std::optional<ClaudeAppUsageSample> latestSample() const override {
        ++calls;
        return m_sample;
    }
    mutable int calls = 0;

  private:
    std::optional<ClaudeAppUsageSample> m_sample;
};

ClaudeAppUsageSample sampleAt(const QDateTime& at, ClaudeAppUsageSample::Origin origin) {
    ClaudeAppUsageSample sample;
    sample.recordedAt = at;
    sample.sessionPercent = 1;
    sample.origin = origin;
    return sample;
}

} // namespace

TEST(ClaudeAutomaticUsageSource, TheNewerSampleTiesGoingToTheBridge) {
    using O = ClaudeAppUsageSample::Origin;
    const auto b = sampleAt(now, O::bridge);
    const auto earlier = sampleAt(now.addSecs(-1), O::desktop);
    const auto same = sampleAt(now, O::desktop);
    const auto later = sampleAt(now.addMSecs(1), O::desktop);
    const std::tuple<const char*, std::optional<ClaudeAppUsageSample>, std::optional<ClaudeAppUsageSample>,
                     std::optional<ClaudeAppUsageSample>>
        cases[] = {
            {"equal times", b, same, b},        {"desktop later", b, later, later},
            {"desktop earlier", b, earlier, b}, {"no bridge", std::nullopt, earlier, earlier},
            {"no desktop", b, std::nullopt, b}, {"neither", std::nullopt, std::nullopt, std::nullopt},
        };
    for (const auto& [name, bridge, desktop, expected] : cases) {
        auto bridgeSource = std::make_shared<FixedSource>(bridge);
        auto desktopSource = std::make_shared<FixedSource>(desktop);
        EXPECT_EQ(ClaudeAutomaticUsageSource(bridgeSource, desktopSource).latestSample(), expected) << name;
        EXPECT_EQ(bridgeSource->calls, 1) << name;
        EXPECT_EQ(desktopSource->calls, 1) << name;
    }
}
