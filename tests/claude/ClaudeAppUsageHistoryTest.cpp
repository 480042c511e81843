#include "ClaudeFilesFixture.h"

#include "core/claude/ClaudeAppUsageHistory.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

using namespace tallix;
using namespace tallix::test;

namespace {

struct Expected {
    qint64 milliseconds;
    std::optional<double> session;
    std::optional<double> weekly;
    std::optional<QString> org;
};

struct Case {
    const char* name;
    QByteArray history;
    std::optional<Expected> expected;
};

} // namespace

TEST(ClaudeAppUsageHistory, NewestSampleOfTheNewestOrganization) {
    const QDateTime t1 = now.addSecs(-300), t2 = now.addSecs(-200), t3 = now.addSecs(-100);
    const Case cases[] = {
        {"t counts milliseconds", R"({"samples":[{"t":90000,"u":{"fh":1}}]})", Expected{90000, 1, {}, {}}},
        {"t as text", R"({"samples":[{"t":"90000","u":{"sd":"2.5"}}]})", Expected{90000, {}, 2.5, {}}},
        {"the newest organization has no usable entry",
         historyBytes({historyEntry(t1, orgA, 10, 20), historyEntry(t2, orgB, QJsonValue::Undefined)}),
         std::nullopt},
        {"equal times: the later element",
         historyBytes({historyEntry(t2, orgA, 10, 20), historyEntry(t2, orgA, 11, 21)}),
         Expected{t2.toMSecsSinceEpoch(), 11, 21, orgA}},
        {"letter case of the organization does not matter",
         historyBytes({historyEntry(t1, orgA.toUpper(), 10), historyEntry(t3, orgA, 30)}),
         Expected{t3.toMSecsSinceEpoch(), 30, {}, orgA}},
        {"older entries of the newest organization count, others are skipped",
         historyBytes(
             {historyEntry(t1, orgA, 10), historyEntry(t2, orgB, 20), historyEntry(t3, orgA.toUpper(), {})}),
         Expected{t1.toMSecsSinceEpoch(), 10, {}, orgA}},
        {"no valid organization on the newest entry: all compete, none is named",
         historyBytes({historyEntry(t2, orgA, 10), historyEntry(t1, orgB, 20), historyEntry(t3, "nope", {})}),
         Expected{t2.toMSecsSinceEpoch(), 10, {}, {}}},
        {"odd elements are skipped",
         R"({"samples":[1,{},{"t":"x","u":{"fh":1}},{"t":5,"u":[1]},{"t":7,"u":{"fh":"n"}},{"t":6,"u":{"fh":6}}]})",
         Expected{6, 6, {}, {}}},
        {"not JSON", "{", std::nullopt},
        {"samples not an array", R"({"samples":{}})", std::nullopt},
        {"no candidates", R"({"samples":[]})", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto sample = ClaudeAppUsageHistory::latestSample(c.history);
        ASSERT_EQ(sample.has_value(), c.expected.has_value()) << c.name;
        if (!sample)
            continue;
        EXPECT_EQ(sample->recordedAt, QDateTime::fromMSecsSinceEpoch(c.expected->milliseconds, Qt::UTC))
            << c.name;
        EXPECT_EQ(sample->sessionPercent, c.expected->session) << c.name;
        EXPECT_EQ(sample->weeklyPercent, c.expected->weekly) << c.name;
        EXPECT_EQ(sample->organizationID, c.expected->org) << c.name;
        EXPECT_EQ(sample->cachedUsage, std::nullopt) << c.name;
        EXPECT_EQ(sample->origin, ClaudeAppUsageSample::Origin::desktop) << c.name;
    }
}

TEST(ClaudeAppUsageHistory, LatestOrganizationSkipsEntriesWithoutOne) {
    const QDateTime t1 = now.addSecs(-300), t2 = now.addSecs(-200);
    const auto latest = ClaudeAppUsageHistory::latestOrganization(historyBytes(
        {historyEntry(t1, orgA.toUpper(), 1), historyEntry(t2, "not a uuid", 2), historyEntry(now, {}, 3)}));
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->first, orgA);
    EXPECT_EQ(latest->second, t1);
    EXPECT_EQ(ClaudeAppUsageHistory::latestOrganization(historyBytes({historyEntry(t1, {}, 1)})),
              std::nullopt);
    EXPECT_EQ(ClaudeAppUsageHistory::latestOrganization(
                  historyBytes({historyEntry(t1, orgA, 1), historyEntry(t1, orgB, QJsonValue::Undefined)}))
                  ->first,
              orgB)
        << "equal times: the later element, whatever its usage";
}

TEST(ClaudeAppUsageHistory, PercentagesOfAResponse) {
    using P = std::pair<std::optional<double>, std::optional<double>>;
    const std::pair<const char*, P> cases[] = {
        {R"({"five_hour":{"utilization":"5"},"seven_day":{"utilization":7}})", P{5, 7}},
        {R"({"five_hour":{},"seven_day":{"x":1}})", P{}},
        {R"({"limits":[{"kind":"weekly_all","percent":3},{"kind":"session"},{"kind":"session","percent":9}],
             "five_hour":{"utilization":5}})",
         P{std::nullopt, 3}},
        {R"({"limits":[],"five_hour":{"utilization":5}})", P{5, std::nullopt}},
        {R"({})", P{}},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(ClaudeAppUsageHistory::percentages(*JSONValue::parse(payload)), expected) << payload;
}

class ClaudeAppUsageHistoryFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    void writeHistory(const QJsonArray& samples) {
        ASSERT_TRUE(writeFile(historyPath(), historyBytes(samples)));
    }
    QString historyPath() const { return m_dir.filePath("plan-usage-history.json"); }

    // A source whose cache answers `cached` (and counts the questions).
    ClaudeAppUsageHistory source(std::optional<ClaudeDesktopCachedUsage> cached = std::nullopt) {
        return ClaudeAppUsageHistory(
            m_dir.path(),
            [this, cached](const QString& org, const QDateTime& at) {
                m_asked.append(org);
                EXPECT_EQ(at, now);
                return cached;
            },
            [] { return now; });
    }

    QTemporaryDir m_dir;
    QStringList m_asked;
};

TEST_F(ClaudeAppUsageHistoryFile, ASampleInTheFutureGivesNothing) {
    writeHistory({historyEntry(now.addSecs(-100), orgA, 10), historyEntry(now.addSecs(1), orgA, 20)});
    EXPECT_EQ(source().latestSample(), std::nullopt);
    writeHistory({historyEntry(now, orgA, 20)});
    EXPECT_EQ(source().latestSample()->sessionPercent, 20);
}

TEST_F(ClaudeAppUsageHistoryFile, WithoutAnOrganizationNoCacheIsAsked) {
    writeHistory({historyEntry(now.addSecs(-100), {}, 10)});
    const auto sample = source(ClaudeDesktopCachedUsage{JSONValue(JSONValue::Object{}), now}).latestSample();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->cachedUsage, std::nullopt);
    EXPECT_TRUE(m_asked.isEmpty());
}

TEST_F(ClaudeAppUsageHistoryFile, CachedResponsesAttachOrReplace) {
    const QDateTime sampleTime = now.addSecs(-100);
    writeHistory({historyEntry(sampleTime, orgA.toUpper(), 41, 10)});
    const auto cached = [](const QDateTime& at, const char* payload) {
        return ClaudeDesktopCachedUsage{*JSONValue::parse(payload), at};
    };
    const auto agreeing = R"({"five_hour":{"utilization":41},"seven_day":{"utilization":10}})";
    const auto disagreeing = R"({"five_hour":{"utilization":40},"seven_day":{"utilization":10}})";

    // Older and agreeing: attached; the sample keeps its own time.
    auto sample = source(cached(now.addSecs(-200), agreeing)).latestSample();
    EXPECT_EQ(m_asked, QStringList{orgA});
    EXPECT_EQ(sample->recordedAt, sampleTime);
    EXPECT_EQ(sample->cachedUsage, cached(now.addSecs(-200), agreeing));

    // Older and disagreeing: the sample alone.
    sample = source(cached(now.addSecs(-200), disagreeing)).latestSample();
    EXPECT_EQ(sample->cachedUsage, std::nullopt);
    EXPECT_EQ(sample->sessionPercent, 41);

    // Too old or in the future: the sample alone.
    EXPECT_TRUE(source(cached(now.addSecs(-1800), agreeing)).latestSample()->cachedUsage);
    EXPECT_EQ(source(cached(now.addSecs(-1801), agreeing)).latestSample()->cachedUsage, std::nullopt);
    EXPECT_EQ(source(cached(now.addSecs(1), agreeing)).latestSample()->cachedUsage, std::nullopt);

    // As new or newer: the response's time and percentages, even missing ones.
    const auto newer = cached(now.addSecs(-50), R"({"limits":[{"kind":"session","percent":55}]})");
    sample = source(newer).latestSample();
    EXPECT_EQ(sample->recordedAt, now.addSecs(-50));
    EXPECT_EQ(sample->sessionPercent, 55);
    EXPECT_EQ(sample->weeklyPercent, std::nullopt);
    EXPECT_EQ(sample->organizationID, orgA);
    EXPECT_EQ(sample->cachedUsage, newer);
    EXPECT_EQ(sample->origin, ClaudeAppUsageSample::Origin::desktop);
    EXPECT_EQ(source(cached(sampleTime, disagreeing)).latestSample()->sessionPercent, 40)
        << "as new as the sample";
}

// Read as the bridge reads it: at most 4 MiB, no link, a regular file, never blocking.
TEST_F(ClaudeAppUsageHistoryFile, TheFileIsReadWithABoundAndNoLink) {
    QByteArray bytes = historyBytes({historyEntry(now.addSecs(-100), orgA, 10)});
    bytes.insert(1, QByteArray(4194304 - bytes.size(), ' '));
    ASSERT_TRUE(writeFile(historyPath(), bytes));
    EXPECT_TRUE(source().latestSample());
    bytes.insert(1, ' ');
    ASSERT_TRUE(writeFile(historyPath(), bytes));
    EXPECT_EQ(source().latestSample(), std::nullopt) << "one byte over 4 MiB";

    ASSERT_TRUE(QFile::remove(historyPath()));
    ASSERT_TRUE(
        writeFile(m_dir.filePath("real.json"), historyBytes({historyEntry(now.addSecs(-100), orgA, 10)})));
    ASSERT_TRUE(QFile::link(m_dir.filePath("real.json"), historyPath()));
    EXPECT_EQ(source().latestSample(), std::nullopt) << "a link";

    ASSERT_TRUE(QFile::remove(historyPath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(historyPath()).constData(), 0600), 0);
    EXPECT_EQ(source().latestSample(), std::nullopt) << "a FIFO";

    ASSERT_TRUE(QFile::remove(historyPath()));
    EXPECT_EQ(source().latestSample(), std::nullopt) << "missing";
}
