#include "CodexPayloadFixtures.h"
#include "CodexTestSupport.h"

#include "core/codex/CodexRateLimitDecoding.h"
#include "core/codex/CodexRateLimitMemory.h"

#include <gtest/gtest.h>

using namespace tallix;

namespace {

JSONValue checkedJSON(const char* text) {
    auto value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(JSONValue());
}

const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

QDateTime epoch(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

const char* kFullPayload = test::fixtures::kRateLimitsRead;

} // namespace

TEST(CodexRateLimitDecoding, FullPayload) {
    const auto snapshots = CodexRateLimitDecoding::decodeSnapshots(checkedJSON(kFullPayload), kNow);
    ASSERT_EQ(test::snapshotIDs(snapshots), (QStringList{"codex", "codex_other"}));

    const QuotaSnapshot& codex = snapshots[0];
    EXPECT_EQ(codex.toolID, AIToolID::chatGPT());
    EXPECT_EQ(codex.displayName, "Codex");
    EXPECT_EQ(codex.usedPercent, 25);
    EXPECT_EQ(codex.remainingPercent, 75);
    EXPECT_EQ(codex.windowDurationMinutes, 300);
    EXPECT_EQ(codex.resetAt, epoch(1800001000));
    EXPECT_EQ(codex.planType, "plus");
    EXPECT_EQ(codex.updatedAt, kNow);
    EXPECT_EQ(codex.secondaryWindow, std::nullopt);
    EXPECT_EQ(codex.availableResetCount, 2);
    EXPECT_EQ(codex.resetCreditExpiresAt, epoch(1000));

    const QuotaSnapshot& other = snapshots[1];
    EXPECT_EQ(other.displayName, "GPT-5.3 Codex Spark");
    ASSERT_TRUE(other.secondaryWindow.has_value());
    EXPECT_EQ(other.secondaryWindow->usedPercent, 40);
    EXPECT_EQ(other.secondaryWindow->resetAt, epoch(1800500000));
    EXPECT_EQ(other.combinedTypeTag(), "5H + 7D");
    EXPECT_EQ(other.availableResetCount, 2);
}

TEST(CodexRateLimitDecoding, PayloadShapes) {
    struct Case {
        const char* name;
        const char* payload;
        QStringList ids;
        QStringList tags; // combined type tag of each snapshot
    };
    const Case cases[] = {
        {"keys in ascending order",
         R"({"rateLimitsByLimitId": {"b": {"primary": {"usedPercent": 1}},
                                                               "a": {"primary": {"usedPercent": 2}}}})",
         {"a", "b"},
         {"LIMIT", "LIMIT"}},
        {"a bucket's own limitId wins over its key",
         R"({"rateLimitsByLimitId": {"k": {"limitId": "named", "primary": {"usedPercent": 1}}}})",
         {"named"},
         {"LIMIT"}},
        {"an empty map is the answer; rateLimits is not consulted",
         R"({"rateLimitsByLimitId": {}, "rateLimits": {"primary": {"usedPercent": 5}}})",
         {},
         {}},
        {"a map that is null falls back to rateLimits",
         R"({"rateLimitsByLimitId": null, "rateLimits": {"primary": {"usedPercent": 5}}})",
         {"codex"},
         {"LIMIT"}},
        {"only rateLimits",
         R"({"rateLimits": {"primary": {"usedPercent": 5, "windowDurationMins": 300}}})",
         {"codex"},
         {"5H"}},
        {"usedPercent as text gives no snapshot",
         R"({"rateLimits": {"primary": {"usedPercent": "40"}}})",
         {},
         {}},
        {"primary not an object", R"({"rateLimits": {"primary": 5}})", {}, {}},
        {"fractional window length counts as absent",
         R"({"rateLimits": {"primary": {"usedPercent": 5, "windowDurationMins": 299.5}}})",
         {"codex"},
         {"LIMIT"}},
        {"a plan with only a weekly window",
         R"({"rateLimits": {"primary": {"usedPercent": 30, "windowDurationMins": 10080}, "secondary": null}})",
         {"codex"},
         {"7D"}},
        {"a weekly window reported as the only, secondary, window keeps its own length",
         R"({"rateLimits": {"primary": null, "secondary": {"usedPercent": 30, "windowDurationMins": 10080}}})",
         {"codex"},
         {"7D"}},
        {"secondary without usedPercent is no secondary window",
         R"({"rateLimits": {"primary": {"usedPercent": 1, "windowDurationMins": 300},
                            "secondary": {"windowDurationMins": 10080}}})",
         {"codex"},
         {"5H"}},
        {"not an object", R"([1, 2])", {}, {}},
        {"neither member", R"({"other": 1})", {}, {}},
    };
    for (const Case& c : cases) {
        const auto snapshots = CodexRateLimitDecoding::decodeSnapshots(checkedJSON(c.payload), kNow);
        EXPECT_EQ(test::snapshotIDs(snapshots), c.ids) << c.name;
        QStringList tags;
        for (const auto& s : snapshots)
            tags.append(s.combinedTypeTag());
        EXPECT_EQ(tags, c.tags) << c.name;
    }
}

TEST(CodexRateLimitDecoding, WeeklyOnlyWindowKeepsItsValues) {
    const auto snapshots =
        CodexRateLimitDecoding::decodeSnapshots(checkedJSON(R"({"rateLimits": {"primary": null,
                 "secondary": {"usedPercent": 30, "windowDurationMins": 10080, "resetsAt": 1800600000}}})"),
                                                kNow);
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots[0].usedPercent, 30);
    EXPECT_EQ(snapshots[0].windowDurationMinutes, 10080);
    EXPECT_EQ(snapshots[0].resetAt, epoch(1800600000));
    EXPECT_FALSE(snapshots[0].secondaryWindow.has_value());
}

TEST(CodexRateLimitDecoding, ResetCreditSummary) {
    struct Case {
        const char* credits;
        std::optional<ResetCreditSummary> expected;
    };
    const Case cases[] = {
        {R"({"availableCount": 3})", ResetCreditSummary{3, std::nullopt}},
        {R"({"availableCount": -1})", ResetCreditSummary{0, std::nullopt}},
        {R"({"availableCount": 1.5})", std::nullopt},
        {R"({"availableCount": "2"})", std::nullopt},
        {R"({"credits": []})", std::nullopt},
        {R"({"availableCount": 1, "credits": {"not": "a list"}})", ResetCreditSummary{1, std::nullopt}},
        {R"({"availableCount": 1, "credits": [{"status": "available", "resetType": "codexRateLimits", "expiresAt": "5"}]})",
         ResetCreditSummary{1, std::nullopt}},
        {R"({"availableCount": 1, "credits": ["not a credit", 5, null,
              {"status": "available", "resetType": "codexRateLimits", "expiresAt": 7}]})",
         ResetCreditSummary{1, epoch(7)}},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) {
        const QByteArray payload = QByteArray(R"({"rateLimitResetCredits": )") + c.credits + "}";
        EXPECT_EQ(CodexRateLimitDecoding::resetCreditSummary(checkedJSON(payload.constData())), c.expected)
            << c.credits;
    }
}

namespace {

QByteArray bucket(const char* id, int used) {
    return QByteArray(R"({"limitId": ")") + id + R"(", "primary": {"usedPercent": )" +
           QByteArray::number(used) + "}}";
}

QByteArray byID(std::initializer_list<std::pair<const char*, int>> buckets, const char* extra = nullptr) {
    QByteArray out = R"({"rateLimitsByLimitId": {)";
    bool first = true;
    for (const auto& [id, used] : buckets) {
        if (!first)
            out += ",";
        first = false;
        out += QByteArray("\"") + id + "\": " + bucket(id, used);
    }
    out += "}";
    if (extra)
        out += QByteArray(", ") + extra;
    return out + "}";
}

JSONValue parsed(const QByteArray& text) {
    return checkedJSON(text.constData());
}

} // namespace

TEST(CodexRateLimitMemory, MergesPushes) {
    CodexRateLimitMemory memory;
    // Nothing stored: a full payload yields its list, sorted by id.
    auto r = memory.mergeUpdate(parsed(byID({{"b", 10}, {"a", 20}})), kNow);
    EXPECT_EQ(test::snapshotIDs(r.snapshots), (QStringList{"a", "b"}));
    EXPECT_FALSE(r.needsRefresh);

    // A bare bucket is the single "rateLimits" form; other limits stay as they were.
    r = memory.mergeUpdate(parsed(bucket("c", 5)), kNow);
    EXPECT_EQ(test::snapshotIDs(r.snapshots), (QStringList{"a", "b", "c"}));
    r = memory.mergeUpdate(parsed(R"({"primary": {"usedPercent": 7}})"), kNow);
    EXPECT_EQ(test::snapshotIDs(r.snapshots), (QStringList{"a", "b", "c", "codex"}));

    // A push that decodes to nothing keeps everything and asks for a full read.
    const qint64 before = memory.mergeCount();
    r = memory.mergeUpdate(parsed("{}"), kNow);
    EXPECT_EQ(test::snapshotIDs(r.snapshots), (QStringList{"a", "b", "c", "codex"}));
    EXPECT_TRUE(r.needsRefresh);
    EXPECT_EQ(memory.mergeCount(), before + 1);
}

TEST(CodexRateLimitMemory, ResetCreditsAcrossPushes) {
    struct Case {
        const char* name;
        const char* push;
        int expectedCount;
        bool needsRefresh;
    };
    const Case cases[] = {
        {"a lower count sets it everywhere and asks for a full read",
         R"("rateLimitResetCredits": {"availableCount": 2})", 2, true},
        {"a higher count sets it everywhere", R"("rateLimitResetCredits": {"availableCount": 4})", 4, false},
        {"no credits in the push keeps the stored count", nullptr, 3, false},
    };
    for (const Case& c : cases) {
        CodexRateLimitMemory memory;
        memory.mergeUpdate(parsed(byID({{"a", 1}, {"b", 1}, {"c", 1}},
                                       R"("rateLimitResetCredits": {"availableCount": 3, "credits": [
                                            {"status": "available", "resetType": "codexRateLimits", "expiresAt": 1000}]})")),
                           kNow);
        // The push mentions only a and a limit not seen before.
        const auto r = memory.mergeUpdate(parsed(byID({{"a", 50}, {"new", 9}}, c.push)), kNow);
        ASSERT_EQ(test::snapshotIDs(r.snapshots), (QStringList{"a", "b", "c", "new"})) << c.name;
        for (const auto& s : r.snapshots) {
            EXPECT_EQ(s.availableResetCount, c.expectedCount) << c.name << " " << s.id.toStdString();
            if (!c.push)
                EXPECT_EQ(s.resetCreditExpiresAt, epoch(1000)) << c.name;
        }
        EXPECT_EQ(r.snapshots[0].usedPercent, 50) << c.name;
        EXPECT_EQ(r.needsRefresh, c.needsRefresh) << c.name;
    }
}

TEST(CodexRateLimitMemory, PushDuringPollWins) {
    CodexRateLimitMemory memory;
    memory.mergeUpdate(parsed(byID({{"x", 10}})), kNow); // count 1
    const qint64 requestTime = memory.mergeCount();
    memory.mergeUpdate(parsed(byID({{"x", 60}})), kNow); // arrives while the poll is out

    const auto polled = CodexRateLimitDecoding::decodeSnapshots(parsed(byID({{"y", 1}, {"x", 20}})), kNow);
    const auto result = memory.reconcilePoll(polled, requestTime);
    ASSERT_EQ(test::snapshotIDs(result), (QStringList{"x", "y"}));
    EXPECT_EQ(result[0].usedPercent, 60);

    // A later poll is newer than every push so far; a limit it leaves out is dropped.
    const auto later = memory.reconcilePoll(
        CodexRateLimitDecoding::decodeSnapshots(parsed(byID({{"x", 30}})), kNow), memory.mergeCount());
    ASSERT_EQ(test::snapshotIDs(later), QStringList{"x"});
    EXPECT_EQ(later[0].usedPercent, 30);
    EXPECT_EQ(test::snapshotIDs(memory.snapshots()), QStringList{"x"});
}

TEST(CodexRateLimitMemory, DuplicateLimitIdsInAPollKeepOneRow) {
    CodexRateLimitMemory memory;
    const auto polled = CodexRateLimitDecoding::decodeSnapshots(
        parsed(R"({"rateLimitsByLimitId": {"k1": {"limitId": "same", "primary": {"usedPercent": 1}},
                                          "k2": {"limitId": "same", "primary": {"usedPercent": 2}}}})"),
        kNow);
    ASSERT_EQ(polled.size(), 2);
    const auto result = memory.reconcilePoll(polled, 0);
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].usedPercent, 1);
}
