#include "core/relay/RelayDate.h"
#include "core/relay/RelayDecodingError.h"
#include "core/relay/RelayReplies.h"
#include "core/relay/RelaySessionEventPayload.h"
#include "core/relay/RelaySnapshotPayload.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tallix;

namespace {

QDateTime at(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

QuotaSnapshot snapshot(const QString& tool, const QString& id, double remaining) {
    QuotaSnapshot s;
    s.id = id;
    s.toolID = AIToolID(tool);
    s.displayName = id.toUpper();
    s.usedPercent = 100 - remaining;
    s.remainingPercent = remaining;
    s.updatedAt = at("2026-07-19T11:00:00Z");
    return s;
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

TEST(RelaySnapshotPayloadTest, GroupsToolsByFirstAppearanceAndLeavesAbsentKeysOut) {
    QuotaSnapshot a1 = snapshot("chatGPT", "weekly", 37.5);
    a1.resetAt = at("2026-07-20T12:00:00.750Z");
    a1.windowDurationMinutes = 10080;
    a1.planType = QStringLiteral("Pro");
    QuotaSnapshot b = snapshot("remote-1", "daily", 80);
    b.toolName = QStringLiteral("My Tool");
    b.toolSystemImage = QStringLiteral("hammer");
    QuotaSnapshot a2 = snapshot("chatGPT", "session", 10);
    a2.secondaryWindow = QuotaWindowSnapshot{50, 50, std::nullopt, 300};
    a2.availableResetCount = 2;
    a2.resetCreditExpiresAt = at("2026-08-01T00:00:00Z");

    RelaySnapshotPayload::SessionStatuses statuses;
    statuses[AIToolID::chatGPT()] = {CodexAgentPhase::needsInput, at("2026-07-19T11:59:00Z")};
    statuses[AIToolID::claude()] = {CodexAgentPhase::thinking, at("2026-07-19T11:58:00Z")}; // no snapshot

    const RelaySnapshotPayload payload =
        RelaySnapshotPayload::make({a1, b, a2}, statuses, at("2026-07-19T12:00:00.400Z"));
    EXPECT_EQ(
        compact(payload.toJson()),
        QByteArray(
            R"j({"generatedAt":"2026-07-19T12:00:00Z","schemaVersion":1,"tools":[)j"
            R"j({"id":"chatGPT","limits":[)j"
            R"j({"id":"weekly","name":"WEEKLY","planType":"Pro","primary":{"remainingPercent":37.5,"resetAt":"2026-07-20T12:00:00Z","windowDurationMinutes":10080}},)j"
            R"j({"id":"session","name":"SESSION","primary":{"remainingPercent":10},"secondary":{"remainingPercent":50,"windowDurationMinutes":300}}],)j"
            R"j("name":"ChatGPT","resetCredits":{"availableCount":2,"expiresAt":"2026-08-01T00:00:00Z"},)j"
            R"j("sessionStatus":{"phase":"needsInput","updatedAt":"2026-07-19T11:59:00Z"},"symbolName":"sparkles"},)j"
            R"j({"id":"remote-1","limits":[{"id":"daily","name":"DAILY","primary":{"remainingPercent":80}}],)j"
            R"j("name":"My Tool","symbolName":"hammer"}]})j"));
}

TEST(RelaySnapshotPayloadTest, CreditsComeFromTheFirstSnapshotsThatHaveThemAndUnknownToolsFallBack) {
    QuotaSnapshot first = snapshot("mystery", "a", 1);
    QuotaSnapshot second = snapshot("mystery", "b", 2);
    second.resetCreditExpiresAt = at("2026-09-01T00:00:00Z");
    QuotaSnapshot third = snapshot("mystery", "c", 3);
    third.availableResetCount = 2;
    QuotaSnapshot fourth = snapshot("mystery", "d", 4);
    fourth.availableResetCount = 7;

    const RelaySnapshotPayload payload = RelaySnapshotPayload::make({first, second, third, fourth}, {}, {});
    ASSERT_EQ(payload.tools.size(), 1);
    const RelayToolPayload& tool = payload.tools.front();
    EXPECT_EQ(tool.name, "mystery");
    EXPECT_EQ(tool.symbolName, "cpu");
    ASSERT_TRUE(tool.resetCredits);
    EXPECT_EQ(tool.resetCredits->availableCount, 2);
    EXPECT_EQ(tool.resetCredits->expiresAt, at("2026-09-01T00:00:00Z"));
    EXPECT_FALSE(tool.sessionStatus);

    EXPECT_TRUE(RelaySnapshotPayload::make({}, {}, {}).tools.isEmpty());
}

TEST(RelaySessionEventPayloadTest, EventIDsKindsAndFallbacks) {
    CodexAgentTask task;
    task.id = QStringLiteral("thread-1");
    task.title = QStringLiteral("  Fix the build \n");
    task.workspaceName = QStringLiteral("tallix");
    task.toolID = AIToolID::chatGPT();
    task.updatedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

    task.phase = CodexAgentPhase::thinking;
    EXPECT_FALSE(RelaySessionEventPayload::make(task));
    task.phase = CodexAgentPhase::idle;
    EXPECT_FALSE(RelaySessionEventPayload::make(task));

    struct Case {
        CodexAgentPhase phase;
        qint64 msecs;
        const char* eventID;
        const char* kind;
    };
    const Case cases[] = {
        {CodexAgentPhase::needsInput, 1'700'000'000'000, "chatGPT:thread-1:needsInput:1700000000.0",
         "permission_needed"},
        {CodexAgentPhase::complete, 1'700'000'000'250, "chatGPT:thread-1:complete:1700000000.25", "finished"},
        {CodexAgentPhase::error, 1'700'000'000'001, "chatGPT:thread-1:error:1700000000.001", "error"},
    };
    for (const Case& c : cases) {
        task.phase = c.phase;
        task.updatedAt = QDateTime::fromMSecsSinceEpoch(c.msecs, Qt::UTC);
        const auto payload = RelaySessionEventPayload::make(task);
        ASSERT_TRUE(payload) << c.eventID;
        EXPECT_EQ(payload->eventID, QString::fromLatin1(c.eventID));
        const QJsonObject json = payload->toJson();
        EXPECT_EQ(json.value("kind").toString(), c.kind);
        EXPECT_EQ(json.value("sessionTitle").toString(), "Fix the build");
        EXPECT_EQ(json.value("workspaceName").toString(), "tallix");
        EXPECT_EQ(json.value("schemaVersion").toInt(), 1);
        EXPECT_EQ(json.value("occurredAt").toString(), "2023-11-14T22:13:20Z");
        // Reported again unchanged: the same id.
        EXPECT_EQ(RelaySessionEventPayload::make(task)->eventID, payload->eventID);
    }

    task.title = QStringLiteral(" \n ");
    task.workspaceName = QString();
    EXPECT_EQ(RelaySessionEventPayload::make(task)->sessionTitle, "ChatGPT session");
    EXPECT_EQ(RelaySessionEventPayload::make(task)->workspaceName, "Computer workspace");
    task.toolID = AIToolID(QStringLiteral("remote-7"));
    EXPECT_EQ(RelaySessionEventPayload::make(task)->sessionTitle, "remote-7 session");
}

TEST(RelaySessionEventPayloadTest, LongTextsAreCutWithoutSplittingACharacter) {
    CodexAgentTask task;
    task.toolID = AIToolID::claude();
    task.phase = CodexAgentPhase::complete;
    task.updatedAt = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    task.title = QString(159, QLatin1Char('t')) + family + QStringLiteral("tail");
    task.workspaceName = QString(200, QLatin1Char('w'));
    task.id = QString(300, QLatin1Char('i'));

    const auto payload = RelaySessionEventPayload::make(task);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->sessionTitle, QString(159, QLatin1Char('t')) + family);
    EXPECT_EQ(payload->workspaceName, QString(160, QLatin1Char('w')));
    EXPECT_EQ(payload->eventID.size(), 256);
    EXPECT_TRUE(payload->eventID.startsWith("claude:iii"));
}

TEST(RelayRemoteToolTest, QuotaSnapshotsCarryTheToolAndClampThePercentages) {
    const QByteArray reply = R"j({"tools":[
        {"id":"T","name":"Remote","symbolName":"hammer","websiteURL":"https://remote.example/","createdAt":"2026-07-01T00:00:00Z",
         "snapshot":{"schemaVersion":1,"generatedAt":"2026-07-19T10:00:00+02:00","limits":[
            {"id":"L","name":"Weekly","planType":"Team","primary":{"remainingPercent":120,"resetAt":"2026-07-20T00:00:00Z","windowDurationMinutes":10080}},
            {"id":"five_hour_window","name":"","primary":{"remainingPercent":-5},"secondary":{"remainingPercent":37.5,"windowDurationMinutes":60}}]}},
        {"id":"U","name":"Unsynced","symbolName":"cpu","websiteURL":"javascript:alert(1)","createdAt":"2026-07-01T00:00:00Z","extra":true}]})j";
    const RemoteToolsResponse response = RelayReplies::decode<RemoteToolsResponse>(reply);
    ASSERT_EQ(response.tools.size(), 2);
    EXPECT_FALSE(response.tools[1].websiteURL); // only web pages are kept
    EXPECT_TRUE(response.tools[1].quotaSnapshots().isEmpty());

    const QList<QuotaSnapshot> snapshots = response.tools[0].quotaSnapshots();
    ASSERT_EQ(snapshots.size(), 2);
    const QuotaSnapshot& weekly = snapshots[0];
    EXPECT_EQ(weekly.id, "T:L");
    EXPECT_EQ(weekly.toolID, AIToolID(QStringLiteral("T")));
    EXPECT_EQ(weekly.toolName, "Remote");
    EXPECT_EQ(weekly.toolSystemImage, "hammer");
    EXPECT_EQ(weekly.toolWebURL, QUrl("https://remote.example/"));
    EXPECT_EQ(weekly.displayName, "Weekly");
    EXPECT_EQ(weekly.usedPercent, 0);
    EXPECT_EQ(weekly.remainingPercent, 100);
    EXPECT_EQ(weekly.resetAt, at("2026-07-20T00:00:00Z"));
    EXPECT_EQ(weekly.windowDurationMinutes, 10080);
    EXPECT_EQ(weekly.planType, "Team");
    EXPECT_EQ(weekly.updatedAt, at("2026-07-19T08:00:00Z"));
    EXPECT_FALSE(weekly.secondaryWindow);

    const QuotaSnapshot& window = snapshots[1];
    EXPECT_EQ(window.id, "T:five_hour_window");
    EXPECT_EQ(window.displayName, "T:five Hour Window");
    EXPECT_EQ(window.usedPercent, 100);
    EXPECT_EQ(window.remainingPercent, 0);
    ASSERT_TRUE(window.secondaryWindow);
    EXPECT_EQ(window.secondaryWindow->usedPercent, 62.5);
    EXPECT_EQ(window.secondaryWindow->remainingPercent, 37.5);
    EXPECT_EQ(window.secondaryWindow->windowDurationMinutes, 60);
}

TEST(RelayRepliesTest, StrictDecodingFailsTheWholeReply) {
    struct Case {
        const char* name;
        const char* body;
    };
    const Case tools[] = {
        {"not JSON", "<html>"},
        {"an array", "[]"},
        {"no tools key", "{}"},
        {"tools null", R"j({"tools":null})j"},
        {"missing createdAt", R"j({"tools":[{"id":"T","name":"n","symbolName":"s"}]})j"},
        {"fractional seconds",
         R"j({"tools":[{"id":"T","name":"n","symbolName":"s","createdAt":"2026-07-01T00:00:00.5Z"}]})j"},
        {"date without zone",
         R"j({"tools":[{"id":"T","name":"n","symbolName":"s","createdAt":"2026-07-01T00:00:00"}]})j"},
        {"impossible date",
         R"j({"tools":[{"id":"T","name":"n","symbolName":"s","createdAt":"2026-02-30T00:00:00Z"}]})j"},
        {"number as name",
         R"j({"tools":[{"id":"T","name":5,"symbolName":"s","createdAt":"2026-07-01T00:00:00Z"}]})j"},
        {"empty URL",
         R"j({"tools":[{"id":"T","name":"n","symbolName":"s","websiteURL":"","createdAt":"2026-07-01T00:00:00Z"}]})j"},
        {"URL with a space",
         R"j({"tools":[{"id":"T","name":"n","symbolName":"s","websiteURL":"http://a b","createdAt":"2026-07-01T00:00:00Z"}]})j"},
        {"a string element", R"j({"tools":["T"]})j"},
        {"limit without primary",
         R"j({"tools":[{"id":"T","name":"n","symbolName":"s","createdAt":"2026-07-01T00:00:00Z","snapshot":{"schemaVersion":1,"generatedAt":"2026-07-01T00:00:00Z","limits":[{"id":"L","name":"n"}]}}]})j"},
        {"fractional window length",
         R"j({"tools":[{"id":"T","name":"n","symbolName":"s","createdAt":"2026-07-01T00:00:00Z","snapshot":{"schemaVersion":1,"generatedAt":"2026-07-01T00:00:00Z","limits":[{"id":"L","name":"n","primary":{"remainingPercent":1,"windowDurationMinutes":1.5}}]}}]})j"},
    };
    for (const Case& c : tools) {
        EXPECT_THROW(RelayReplies::decode<RemoteToolsResponse>(c.body), RelayDecodingError) << c.name;
    }
    EXPECT_THROW(
        RelayReplies::decode<DeviceListResponse>(
            R"j({"devices":[{"id":"d","name":"Phone","createdAt":"2026-07-01T00:00:00Z","last_seen_at":"2026-07-01T00:00:00Z"}]})j"),
        RelayDecodingError);
    EXPECT_THROW(
        RelayReplies::decode<UploadResponse>(R"j({"version":3,"serverReceivedAt":"2026-07-01T00:00:00Z"})j"),
        RelayDecodingError);
    EXPECT_THROW(RelayReplies::decode<PairingResponse>(R"j({"pairingCode":"ABC","expiresAt":null})j"),
                 RelayDecodingError);

    const DeviceListResponse devices = RelayReplies::decode<DeviceListResponse>(
        R"j({"devices":[{"id":"d","name":"Phone","created_at":"2026-07-01T00:00:00Z","last_seen_at":"2026-07-02T03:04:05-01:30"}]})j");
    ASSERT_EQ(devices.devices.size(), 1);
    EXPECT_EQ(devices.devices[0].lastSeenAt, at("2026-07-02T04:34:05Z"));
    EXPECT_EQ(RelayReplies::decode<UploadResponse>(
                  R"j({"version":3,"serverReceivedAt":"2026-07-01T00:00:00Z","changed":false})j")
                  .version,
              3);
    const RemoteToolsResponse noURL = RelayReplies::decode<RemoteToolsResponse>(
        R"j({"tools":[{"id":"T","name":"n","symbolName":"s","websiteURL":null,"createdAt":"2026-07-01T00:00:00Z"}]})j");
    EXPECT_FALSE(noURL.tools[0].websiteURL);
    EXPECT_FALSE(noURL.tools[0].snapshot);
}

TEST(RelayDateTest, WholeSecondsOnlyAndWrittenInUTC) {
    EXPECT_EQ(RelayDate::format(at("2026-07-19T14:00:00.999+02:00")), "2026-07-19T12:00:00Z");
    EXPECT_EQ(RelayDate::parse("2026-07-19T12:00:00Z"), at("2026-07-19T12:00:00Z"));
    EXPECT_EQ(RelayDate::parse("2026-07-19T12:00:00+05:30"), at("2026-07-19T06:30:00Z"));
    for (const char* bad :
         {"2026-07-19T12:00:00.000Z", "2026-07-19 12:00:00Z", "2026-07-19T12:00Z", "2026-07-19T24:00:00Z",
          "2026-07-19T12:00:00+0200", "2026-07-19t12:00:00z", "", "１２"})
        EXPECT_FALSE(RelayDate::parse(QString::fromUtf8(bad))) << bad;
}
