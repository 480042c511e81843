#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/settings/HUDSettingsPayload.h"

using namespace tallix;

namespace {

QSet<QString> set(std::initializer_list<const char*> items) {
    QSet<QString> result;
    for (const char* s : items)
        result.insert(QString::fromUtf8(s));
    return result;
}

QSet<AIToolID> tools(std::initializer_list<const char*> items) {
    QSet<AIToolID> result;
    for (const char* s : items)
        result.insert(AIToolID(QString::fromUtf8(s)));
    return result;
}

QList<AIToolID> toolList(std::initializer_list<const char*> items) {
    QList<AIToolID> result;
    for (const char* s : items)
        result.append(AIToolID(QString::fromUtf8(s)));
    return result;
}

HUDSettingsPayload loadText(const char* json) {
    return HUDSettingsPayload::load(QByteArray(json));
}

} // namespace

TEST(HUDSettingsPayload, NewRecordHoldsTheDefaults) {
    const HUDSettingsPayload p = HUDSettingsPayload::load(std::nullopt);
    EXPECT_EQ(p.version, 9);
    EXPECT_TRUE(p.bucketOrder.isEmpty());
    EXPECT_TRUE(p.hiddenBucketIDs.isEmpty());
    EXPECT_EQ(p.toolOrder, toolList({"chatGPT", "claude", "gemini", "cursor", "grok"}));
    EXPECT_TRUE(p.hiddenToolIDs.isEmpty());
    EXPECT_EQ(p.scale, 1.0);
    EXPECT_EQ(p.opacity, 0.92);
    EXPECT_TRUE(p.showsResetCredits);
    EXPECT_EQ(p.usageAlertIntervalPercent, 10);
    EXPECT_TRUE(p.magnetEnabled);
    EXPECT_FALSE(p.didApplyLatestBucketDefault);
    EXPECT_FALSE(p.didApplyPrimaryBucketDefault);
    EXPECT_TRUE(p.primaryBucketDefaultToolIDs.isEmpty());
    EXPECT_TRUE(p.positions.isEmpty());
    EXPECT_FALSE(p.lastDisplayKey.has_value());
    EXPECT_TRUE(p.remoteTools.isEmpty());
}

TEST(HUDSettingsPayload, UnreadableRecordsGiveTheNewRecord) {
    const char* cases[] = {
        "",
        "{not json",
        "[]",
        "\"text\"",
        "{\"version\": 9, \"scale\": \"1.5\"}",
        "{\"version\": \"9\"}",
        "{\"version\": 9.5}",
        "{\"version\": 1e30}",
        "{\"version\": 9, \"usageAlertIntervalPercent\": 10.5}",
        "{\"version\": 9, \"magnetEnabled\": 1}",
        "{\"version\": 9, \"showsResetCredits\": \"true\"}",
        "{\"version\": 9, \"bucketOrder\": \"codex\"}",
        "{\"version\": 9, \"bucketOrder\": [\"codex\", null]}",
        "{\"version\": 9, \"toolOrder\": [\"claude\", 3]}",
        "{\"version\": 9, \"hiddenToolIDs\": {}}",
        "{\"version\": 9, \"positions\": []}",
        "{\"version\": 9, \"positions\": {\"1\": {\"x\": 10}}}",
        "{\"version\": 9, \"positions\": {\"1\": {\"x\": 10, \"y\": null}}}",
        "{\"version\": 9, \"positions\": {\"1\": {\"x\": 10, \"y\": 20, \"edge\": \"top\"}}}",
        "{\"version\": 9, \"positions\": {\"1\": {\"x\": 10, \"y\": 20, \"edge\": \"Left\"}}}",
        "{\"version\": 9, \"lastDisplayKey\": 1}",
        "{\"version\": 3, \"remoteTools\": [{\"name\": \"mac\"}]}",
        "{\"version\": 3, \"remoteTools\": [\"mac\"]}",
        "{\"version\": 9, \"scale\": 1e400}",
        // Outside the known versions.
        "{\"version\": 0, \"scale\": 2}",
        "{\"version\": 10, \"scale\": 2}",
        "{\"version\": -1, \"scale\": 2}",
    };
    const HUDSettingsPayload fresh = HUDSettingsPayload::load(std::nullopt);
    for (const char* json : cases)
        EXPECT_EQ(loadText(json), fresh) << json;
}

TEST(HUDSettingsPayload, NullAndAbsentKeysTakeTheDefaults) {
    const HUDSettingsPayload p = loadText(
        "{\"version\": 9, \"bucketOrder\": null, \"toolOrder\": null, \"scale\": null, \"opacity\": 0.5,"
        " \"lastDisplayKey\": null, \"positions\": {\"7\": {\"x\": 1.5, \"y\": -2, \"edge\": null}},"
        " \"unknownKey\": [1, 2]}");
    HUDSettingsPayload expected;
    expected.opacity = 0.5;
    // Without a corner, a position is an earlier build's top-left one.
    expected.positions.insert(QStringLiteral("7"), HUDPosition{1.5, -2, std::nullopt, true});
    // Another build's field, written back as it was.
    expected.otherFields.insert(QStringLiteral("unknownKey"), QJsonArray{1, 2});
    EXPECT_EQ(p, expected);
}

// Positions name their corner: earlier builds saved the top-left one and wrote none. A corner
// this build does not know loses that position alone.
TEST(HUDSettingsPayload, PositionsSayWhichCornerTheyAre) {
    HUDSettingsPayload saved;
    saved.positions.insert("1", HUDPosition{100, 700, std::nullopt});
    saved.positions.insert("2", HUDPosition{5, 40, MagnetEdge::left, true});
    const QJsonObject positions =
        QJsonDocument::fromJson(*saved.encode()).object().value("positions").toObject();
    EXPECT_EQ(positions.value("1").toObject().value("corner").toString(), "bottomLeft");
    EXPECT_FALSE(positions.value("2").toObject().contains("corner"));
    EXPECT_EQ(HUDSettingsPayload::decode(*saved.encode()), saved);

    const HUDSettingsPayload p = loadText("{\"version\": 9, \"scale\": 2, \"positions\": {"
                                          "\"1\": {\"x\": 1, \"y\": 2, \"corner\": \"bottomLeft\"},"
                                          "\"2\": {\"x\": 3, \"y\": 4},"
                                          "\"3\": {\"x\": 5, \"y\": 6, \"corner\": \"middle\"}}}");
    EXPECT_EQ(p.scale, 2);
    EXPECT_EQ(p.positions.value("1"), (HUDPosition{1, 2, std::nullopt, false}));
    EXPECT_EQ(p.positions.value("2"), (HUDPosition{3, 4, std::nullopt, true}));
    EXPECT_FALSE(p.positions.contains("3"));
}

TEST(HUDSettingsPayload, LoadingClampsAndRemovesDuplicates) {
    struct Case {
        const char* json;
        double scale;
        double opacity;
        int alert;
    } cases[] = {
        {"{\"version\": 9, \"scale\": 3, \"opacity\": 0.05, \"usageAlertIntervalPercent\": 15}", 2.5, 0.1,
         10},
        {"{\"version\": 9, \"scale\": 0.1, \"opacity\": 1.5, \"usageAlertIntervalPercent\": 50}", 0.5, 1.0,
         50},
        {"{\"version\": 9, \"scale\": 1.75, \"opacity\": 0.3, \"usageAlertIntervalPercent\": 5}", 1.75, 0.3,
         5},
        {"{\"version\": 9, \"usageAlertIntervalPercent\": 20}", 1.0, 0.92, 20},
        {"{\"version\": 9, \"usageAlertIntervalPercent\": 1e15}", 1.0, 0.92, 10},
        {"{\"version\": 9, \"usageAlertIntervalPercent\": -10}", 1.0, 0.92, 10},
    };
    for (const Case& c : cases) {
        const HUDSettingsPayload p = loadText(c.json);
        EXPECT_EQ(p.scale, c.scale) << c.json;
        EXPECT_EQ(p.opacity, c.opacity) << c.json;
        EXPECT_EQ(p.usageAlertIntervalPercent, c.alert) << c.json;
    }

    const HUDSettingsPayload p =
        loadText("{\"version\": 9, \"bucketOrder\": [\"b\", \"a\", \"b\", \"c\", \"a\"],"
                 " \"toolOrder\": [\"claude\", \"chatGPT\", \"claude\"]}");
    EXPECT_EQ(p.bucketOrder, QStringList({"b", "a", "c"}));
    EXPECT_EQ(p.toolOrder, toolList({"claude", "chatGPT"}));
}

TEST(HUDSettingsPayload, MigratesTheOneTimeDefaultFlagsByVersion) {
    struct Case {
        const char* json;
        bool applied; // didApplyPrimaryBucketDefault, and "chatGPT" in the set
        QSet<AIToolID> toolIDs;
    } cases[] = {
        {"{}", true, tools({"chatGPT"})},
        {"{\"version\": 1}", true, tools({"chatGPT"})},
        {"{\"version\": 4, \"didApplyPrimaryBucketDefault\": false}", true, tools({"chatGPT"})},
        {"{\"version\": 5, \"didApplyLatestBucketDefault\": true, \"hiddenBucketIDs\": [\"codex\"]}",
         false,
         {}},
        {"{\"version\": 5, \"didApplyLatestBucketDefault\": true, \"hiddenBucketIDs\": [\"weekly\"]}", true,
         tools({"chatGPT"})},
        {"{\"version\": 6, \"didApplyLatestBucketDefault\": false, \"hiddenBucketIDs\": [\"codex\"]}", true,
         tools({"chatGPT"})},
        {"{\"version\": 7, \"didApplyLatestBucketDefault\": true, \"hiddenBucketIDs\": [\"codex\"]}",
         false,
         {}},
        {"{\"version\": 7}", true, tools({"chatGPT"})},
        {"{\"version\": 8, \"didApplyPrimaryBucketDefault\": true}", true, tools({"chatGPT"})},
        {"{\"version\": 8, \"didApplyPrimaryBucketDefault\": false, \"primaryBucketDefaultToolIDs\": "
         "[\"claude\"]}",
         false, tools({"claude"})},
        // At the current version only the set counts.
        {"{\"version\": 9, \"didApplyPrimaryBucketDefault\": true}", false, {}},
        {"{\"version\": 9, \"didApplyPrimaryBucketDefault\": false, \"primaryBucketDefaultToolIDs\": "
         "[\"chatGPT\"]}",
         true, tools({"chatGPT"})},
    };
    for (const Case& c : cases) {
        const HUDSettingsPayload p = loadText(c.json);
        EXPECT_EQ(p.version, 9) << c.json;
        EXPECT_EQ(p.didApplyPrimaryBucketDefault, c.applied) << c.json;
        EXPECT_EQ(p.primaryBucketDefaultToolIDs, c.toolIDs) << c.json;
    }
}

TEST(HUDSettingsPayload, OldVersionsDropTheirRemoteTools) {
    const char* record =
        "{\"version\": %1, \"remoteTools\": [{\"id\": \"mac-1\"}, {\"id\": \"box\"}],"
        " \"toolOrder\": [\"chatGPT\", \"mac-1\", \"claude\", \"box\"],"
        " \"hiddenToolIDs\": [\"mac-1\", \"grok\"],"
        " \"bucketOrder\": [\"mac-1:five_hour\", \"mac-10:x\", \"codex\", \"box:weekly\", \"mac-1\"],"
        " \"hiddenBucketIDs\": [\"mac-1:weekly\", \"other\", \"box:a\"]}";
    for (int version : {1, 4, 5, 6}) {
        const HUDSettingsPayload p =
            HUDSettingsPayload::load(QString::fromUtf8(record).arg(version).toUtf8());
        EXPECT_TRUE(p.remoteTools.isEmpty());
        EXPECT_EQ(p.toolOrder, toolList({"chatGPT", "claude"})) << version;
        EXPECT_EQ(p.hiddenToolIDs, tools({"grok"})) << version;
        // Only ids that start with a remote tool's id and ":" go.
        EXPECT_EQ(p.bucketOrder, QStringList({"mac-10:x", "codex", "mac-1"})) << version;
        EXPECT_EQ(p.hiddenBucketIDs, set({"other"})) << version;
    }
    for (int version : {7, 8, 9}) {
        const HUDSettingsPayload p =
            HUDSettingsPayload::load(QString::fromUtf8(record).arg(version).toUtf8());
        EXPECT_TRUE(p.remoteTools.isEmpty()) << version;
        EXPECT_EQ(p.toolOrder, toolList({"chatGPT", "mac-1", "claude", "box"})) << version;
        EXPECT_EQ(p.hiddenBucketIDs, set({"mac-1:weekly", "other", "box:a"})) << version;
    }
}

TEST(HUDSettingsPayload, EncodingRoundTripsEveryField) {
    HUDSettingsPayload p;
    p.bucketOrder = {"codex", "five_hour"};
    p.hiddenBucketIDs = set({"weekly", "spark"});
    p.toolOrder = toolList({"claude", "chatGPT", "mac-1"});
    p.hiddenToolIDs = tools({"gemini"});
    p.scale = 1.25;
    p.opacity = 0.6;
    p.showsResetCredits = false;
    p.usageAlertIntervalPercent = 20;
    p.magnetEnabled = false;
    p.didApplyLatestBucketDefault = true;
    p.didApplyPrimaryBucketDefault = true;
    p.primaryBucketDefaultToolIDs = tools({"chatGPT", "claude"});
    p.positions.insert("1", HUDPosition{-1920.5, 40, MagnetEdge::left});
    p.positions.insert("DELL U2720Q", HUDPosition{100, 200, std::nullopt});
    p.positions.insert("2", HUDPosition{3000, 0, MagnetEdge::right});
    p.lastDisplayKey = "DELL U2720Q";
    p.otherFields = {{"railTheme", "dusk"}, {"later", QJsonObject{{"a", QJsonArray{1, "b"}}}}};

    const std::optional<QByteArray> json = p.encode();
    ASSERT_TRUE(json);
    EXPECT_EQ(HUDSettingsPayload::decode(*json), p);

    const QJsonObject o = QJsonDocument::fromJson(*json).object();
    EXPECT_EQ(o.value("version").toInt(), 9);
    EXPECT_EQ(o.value("positions").toObject().value("1").toObject().value("edge").toString(), "left");
    EXPECT_FALSE(o.value("positions").toObject().value("DELL U2720Q").toObject().contains("edge"));
    EXPECT_EQ(o.value("remoteTools").toArray().size(), 0);

    p.lastDisplayKey.reset();
    const QJsonObject withoutKey = QJsonDocument::fromJson(*p.encode()).object();
    EXPECT_FALSE(withoutKey.contains("lastDisplayKey"));
}

TEST(HUDSettingsPayload, EncodingFailsOnNonFiniteNumbers) {
    HUDSettingsPayload p;
    p.positions.insert("1", HUDPosition{std::numeric_limits<double>::quiet_NaN(), 0, std::nullopt});
    EXPECT_FALSE(p.encode());
    p.positions.clear();
    p.scale = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(p.encode());
}

namespace {

struct MergeCase {
    const char* name;
    std::optional<const char*> base;
    const char* mine;
    const char* theirs;
    const char* expected;
};

void PrintTo(const MergeCase& c, std::ostream* out) {
    *out << c.name;
}

class HUDSettingsPayloadMerge : public ::testing::TestWithParam<MergeCase> {};

// The record, its sets in one order: they are written in none.
QJsonObject recordOf(const QByteArray& json) {
    QJsonObject record = QJsonDocument::fromJson(json).object();
    for (const char* field : {"hiddenBucketIDs", "hiddenToolIDs", "primaryBucketDefaultToolIDs"}) {
        QStringList items = record.value(QLatin1String(field)).toVariant().toStringList();
        items.sort();
        if (record.contains(QLatin1String(field)))
            record.insert(QLatin1String(field), QJsonArray::fromStringList(items));
    }
    return record;
}

} // namespace

// Another Tallix saved the record since this one read it: field by field, each keeps what only
// the other changed, and a field both changed holds this one's (the later save), but for a set
// or the positions, where each keeps what it changed; a later version's record stays one.
TEST_P(HUDSettingsPayloadMerge, KeepsEachFieldOnlyOneChanged) {
    const MergeCase& c = GetParam();
    const QByteArray merged = HUDSettingsPayload::merged(
        c.base ? std::optional<QByteArray>(*c.base) : std::nullopt, c.mine, c.theirs);
    if (QJsonDocument::fromJson(QByteArray(c.expected)).isObject())
        EXPECT_EQ(recordOf(merged), recordOf(c.expected)) << merged.toStdString();
    else
        EXPECT_EQ(merged, QByteArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HUDSettingsPayloadMerge,
    ::testing::Values(
        MergeCase{"EachChangedAField",
                  R"({"version":9,"magnetEnabled":false,"showsResetCredits":true,"scale":1})",
                  R"({"version":9,"magnetEnabled":true,"showsResetCredits":true,"scale":1})",
                  R"({"version":9,"magnetEnabled":false,"showsResetCredits":false,"scale":1})",
                  R"({"version":9,"magnetEnabled":true,"showsResetCredits":false,"scale":1})"},
        MergeCase{"BothChangedAField", R"({"version":9,"scale":1,"opacity":0.9})",
                  R"({"version":9,"scale":1.5,"opacity":0.9})", R"({"version":9,"scale":2,"opacity":0.5})",
                  R"({"version":9,"scale":1.5,"opacity":0.5})"},
        MergeCase{"TheyRemovedAField", R"({"version":9,"lastDisplayKey":"1","scale":1})",
                  R"({"version":9,"lastDisplayKey":"1","scale":2})", R"({"version":9,"scale":1})",
                  R"({"version":9,"scale":2})"},
        MergeCase{"FieldsThisBuildDoesNotKnow", R"({"version":9,"later":1,"gone":true,"scale":1})",
                  R"({"version":9,"later":1,"gone":true,"scale":2})",
                  R"({"version":9,"later":{"a":2},"added":[1],"scale":1})",
                  R"({"version":9,"later":{"a":2},"added":[1],"scale":2})"},
        MergeCase{"ASetInAnotherOrderIsTheSameSet",
                  R"({"version":9,"hiddenBucketIDs":["a","b"],"hiddenToolIDs":["x","y"],"scale":1})",
                  R"({"version":9,"hiddenBucketIDs":["b","a"],"hiddenToolIDs":["y","x"],"scale":2})",
                  R"({"version":9,"hiddenBucketIDs":["a","b","c"],"hiddenToolIDs":["x","y"],"scale":1})",
                  R"({"version":9,"hiddenBucketIDs":["a","b","c"],"hiddenToolIDs":["y","x"],"scale":2})"},
        MergeCase{"AnOrderIsNoSet", R"({"version":9,"bucketOrder":["a","b"],"scale":1})",
                  R"({"version":9,"bucketOrder":["b","a"],"scale":1})",
                  R"({"version":9,"bucketOrder":["a","b"],"scale":2})",
                  R"({"version":9,"bucketOrder":["b","a"],"scale":2})"},
        // No record at the start: both started from a new one.
        MergeCase{"NoRecordBefore", std::nullopt,
                  R"({"version":9,"magnetEnabled":false,"showsResetCredits":true,"scale":1})",
                  R"({"version":9,"magnetEnabled":true,"showsResetCredits":false,"scale":1})",
                  R"({"version":9,"magnetEnabled":false,"showsResetCredits":false,"scale":1})"},
        MergeCase{"AnUnreadableRecordBefore", "not a record",
                  R"({"version":9,"magnetEnabled":false,"showsResetCredits":true})",
                  R"({"version":9,"magnetEnabled":true,"showsResetCredits":false})",
                  R"({"version":9,"magnetEnabled":false,"showsResetCredits":false})"},
        // Nothing to merge field by field: the later save's record, whole.
        MergeCase{"TheirsIsNoRecord", R"({"version":9,"scale":1})", R"({"version":9,"scale":2})", "[1]",
                  R"({"version":9,"scale":2})"},
        MergeCase{"MineIsNoRecord", R"({"version":9,"scale":1})", "not json", R"({"version":9,"scale":2})",
                  "not json"},
        MergeCase{"ALaterVersion", R"({"version":9,"scale":1,"opacity":0.9})",
                  R"({"version":9,"scale":2,"opacity":0.9})",
                  R"({"version":10,"scale":1,"opacity":0.5,"railTheme":"dusk"})",
                  R"({"version":10,"scale":2,"opacity":0.5,"railTheme":"dusk"})"},
        MergeCase{"AnEarlierVersion", R"({"version":9,"scale":1,"opacity":0.9})",
                  R"({"version":9,"scale":2,"opacity":0.9})", R"({"version":8,"scale":1,"opacity":0.5})",
                  R"({"version":9,"scale":2,"opacity":0.9})"},
        // Sets and positions both changed: element by element, display by display.
        MergeCase{"EachChangedOtherElementsOfASet",
                  R"({"version":9,"hiddenToolIDs":["gemini","cursor"],"hiddenBucketIDs":[]})",
                  R"({"version":9,"hiddenToolIDs":["gemini","grok"],"hiddenBucketIDs":["a"]})",
                  R"({"version":9,"hiddenToolIDs":["cursor","claude"],"hiddenBucketIDs":["b"]})",
                  R"({"version":9,"hiddenToolIDs":["claude","grok"],"hiddenBucketIDs":["a","b"]})"},
        MergeCase{"EachMovedThePanelOnAnotherDisplay",
                  R"({"version":9,"positions":{"1":{"x":0,"y":0},"2":{"x":5,"y":5}},"lastDisplayKey":"2"})",
                  R"({"version":9,"positions":{"1":{"x":0,"y":0},"2":{"x":6,"y":6},"3":{"x":7,"y":7}},)"
                  R"("lastDisplayKey":"3"})",
                  R"({"version":9,"positions":{"1":{"x":1,"y":1},"2":{"x":5,"y":5}},"lastDisplayKey":"1"})",
                  R"({"version":9,"positions":{"1":{"x":1,"y":1},"2":{"x":6,"y":6},"3":{"x":7,"y":7}},)"
                  R"("lastDisplayKey":"3"})"},
        // The later move was on the display that was already the last: it stays the last.
        MergeCase{"TheLaterMoveOnTheLastDisplay",
                  R"({"version":9,"positions":{"1":{"x":0,"y":0}},"lastDisplayKey":"1"})",
                  R"({"version":9,"positions":{"1":{"x":3,"y":3}},"lastDisplayKey":"1"})",
                  R"({"version":9,"positions":{"1":{"x":0,"y":0},"2":{"x":5,"y":5}},"lastDisplayKey":"2"})",
                  R"({"version":9,"positions":{"1":{"x":3,"y":3},"2":{"x":5,"y":5}},"lastDisplayKey":"1"})"},
        MergeCase{"BothMovedThePanelOnOneDisplay", R"({"version":9,"positions":{"1":{"x":0,"y":0}}})",
                  R"({"version":9,"positions":{"1":{"x":2,"y":2}}})",
                  R"({"version":9,"positions":{"1":{"x":1,"y":1},"2":{"x":5,"y":5}}})",
                  R"({"version":9,"positions":{"1":{"x":2,"y":2},"2":{"x":5,"y":5}}})"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });
