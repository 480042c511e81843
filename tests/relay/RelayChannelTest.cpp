#include "RelayRig.h"

#include "core/relay/RelayDecodingError.h"
#include "core/relay/RelaySyncError.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

using Status = RelaySyncController::Status;
using ToolsState = RelaySyncController::RemoteToolsState;
using ActionState = RelaySyncController::RemoteToolActionState;

namespace {

const QString missingText = RelaySyncError::channelMissing().message();
const QString fallbackText = RelaySyncError::fallbackMessage();

class RelayChannelTest : public RelayRigTest {};

void writeToken(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST_F(RelayChannelTest, LaunchKeepsAStoredChannelOnlyWithAUsableTokenFile) {
    struct Case {
        const char* name;
        std::optional<QByteArray> token; // none: no file
        bool linked;
    };
    const Case cases[] = {
        {"no file", std::nullopt, false},
        {"empty file", QByteArray(), false},
        {"not UTF-8", QByteArray("\xc3\x28"), false},
        {"white space only counts", QByteArray("  "), true},
        {"a token", QByteArray("tok-1"), true},
    };
    for (const Case& c : cases) {
        RelayRig r(*testTLSIdentity());
        r.link();
        if (c.token)
            writeToken(r.tokenPath, *c.token);
        else
            QFile::remove(r.tokenPath);
        RelaySyncController& controller = r.make();
        EXPECT_EQ(r.isLinked(), c.linked) << c.name;
        EXPECT_EQ(r.defaults->contains(RelaySyncController::macNameKey), c.linked) << c.name;
        EXPECT_EQ(controller.status(), c.linked ? Status::connected() : Status::disconnected()) << c.name;
        EXPECT_EQ(controller.remoteToolsState(), c.linked ? ToolsState::idle() : ToolsState::unconfigured())
            << c.name;
        EXPECT_EQ(QFile::exists(r.tokenPath), c.token.has_value()) << c.name << ": the file is left alone";
    }

    // An empty channel id is a channel.
    RelayRig r(*testTLSIdentity());
    r.link(QString());
    EXPECT_EQ(r.make().status(), Status::connected());
}

TEST_F(RelayChannelTest, NameFallsBackToTheHostThenComputer) {
    EXPECT_EQ(rig->make().macName(), "test-host");
    EXPECT_EQ(rig->make([] { return QString(); }).macName(), "Computer");
    rig->link();
    EXPECT_EQ(rig->make().macName(), "Stored Name");
}

TEST_F(RelayChannelTest, StartRefreshesOnceAndTheHeartbeatKeepsGoingWithoutAChannel) {
    rig->link();
    RelaySyncController& controller = rig->make();
    controller.start();
    controller.start();
    ASSERT_TRUE(rig->relay.waitForCount("GET", "channels/c1/tools", 1));
    EXPECT_EQ(rig->relay.count("GET", "channels/c1/devices"), 1);
    ASSERT_TRUE(spinUntil([&] { return controller.remoteToolsState() == ToolsState::loaded(); }));
    EXPECT_EQ(controller.devices().size(), 1);
    EXPECT_EQ(controller.remoteTools().size(), 1);

    rig->clock->advance(RelaySyncController::heartbeatInterval);
    ASSERT_TRUE(rig->relay.waitForCount("GET", "channels/c1/tools", 2));
    EXPECT_EQ(rig->relay.count("PUT", "channels/c1/snapshot"), 1); // forced, even with nothing observed
    EXPECT_EQ(rig->relay.count("GET", "channels/c1/devices"), 2);

    // A launch that drops the channel: each pass only marks the remote tools unconfigured.
    RelayRig r(*testTLSIdentity());
    r.link();
    writeToken(r.tokenPath, "");
    RelaySyncController& dropped = r.make();
    dropped.start();
    r.clock->advance(RelaySyncController::heartbeatInterval);
    r.settle();
    EXPECT_TRUE(r.relay.requests().isEmpty());
    EXPECT_EQ(dropped.remoteToolsState(), ToolsState::unconfigured());
    EXPECT_EQ(r.clock->pendingCount(), 1); // the next pass
}

TEST_F(RelayChannelTest, CreatingAChannelStoresItPublishesTheCodeAndUploadsAtOnce) {
    RelaySyncController& controller = rig->make();
    QuotaSnapshot weekly;
    weekly.id = "weekly";
    weekly.toolID = AIToolID::chatGPT();
    weekly.displayName = "Weekly";
    weekly.remainingPercent = 37.5;
    controller.observe({weekly});
    rig->settle();
    EXPECT_TRUE(rig->relay.requests().isEmpty()); // no channel: kept, not sent

    // A double click: both join one creation.
    const auto first = launch(controller.createChannel());
    const auto second = launch(controller.createChannel());
    EXPECT_EQ(controller.status(), Status::connecting());
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(rig->relay.count("POST", "channels"), 1);

    const LoopbackHTTPRequest create = rig->relay.requests("POST", "channels").front();
    EXPECT_EQ(create.body, R"({"macName":"test-host"})");
    EXPECT_EQ(create.header("Content-Type"), "application/json");
    EXPECT_FALSE(create.header("Authorization"));

    EXPECT_EQ(rig->channelID(), "c2");
    EXPECT_EQ(controller.macName(), "Relay Name");
    EXPECT_EQ(RelayMacCredentialStore(rig->tokenPath).requestToken(), "tok-2");
    EXPECT_EQ(controller.pairingCode(), "PAIR-1");
    EXPECT_EQ(controller.pairingExpiresAt(), rigStart.addSecs(600));
    EXPECT_EQ(controller.remoteToolsState(), ToolsState::idle());
    EXPECT_EQ(controller.status(), Status::connected());

    ASSERT_EQ(rig->relay.count("PUT", "channels/c2/snapshot"), 1);
    const LoopbackHTTPRequest upload = rig->relay.requests("PUT", "channels/c2/snapshot").front();
    EXPECT_EQ(upload.header("Authorization"), "Bearer tok-2");
    EXPECT_EQ(upload.header("Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(upload.body).object();
    EXPECT_EQ(body.value("generatedAt").toString(), "2026-07-19T12:00:00Z");
    EXPECT_EQ(
        body.value("tools").toArray().at(0).toObject().value("limits").toArray().at(0).toObject().value("id"),
        "weekly");
    EXPECT_EQ(controller.lastUploadAt(), rigStart);
}

TEST_F(RelayChannelTest, AChannelWhoseTokenCannotGoIntoAHeaderIsNotStored) {
    rig->relay.reply("POST", "channels",
                     FakeReply::json({{"channelID", "c2"},
                                      {"uploadToken", "tok\r\nX-Injected: 1"},
                                      {"macName", "Relay Name"},
                                      {"pairingCode", "PAIR-1"},
                                      {"expiresAt", "2026-07-19T12:10:00Z"}}));
    RelaySyncController& controller = rig->make();
    await(controller.createChannel());
    EXPECT_EQ(controller.status(), Status::failed(fallbackText));
    EXPECT_FALSE(rig->isLinked());
    EXPECT_FALSE(QFile::exists(rig->tokenPath));
    EXPECT_FALSE(controller.pairingCode());

    // A pairing code without a channel is the channel's creation, and only that.
    rig->relay.reply("POST", "channels", FakeReply::error(503, "Down for maintenance.\nBack soon."));
    await(controller.createPairingCode());
    EXPECT_EQ(controller.status(), Status::failed("Down for maintenance. Back soon."));
    EXPECT_EQ(rig->relay.requests().size(), 2);
}

// What each operation publishes when the relay agrees, says the channel is gone, or fails.
TEST_F(RelayChannelTest, EffectsOfEachOperation) {
    enum class Answer { ok, channelMissing, serverError };
    struct Case {
        const char* name;
        QByteArray method;
        QString path;
        Answer answer;
        std::function<QCoro::Task<void>(RelaySyncController&)> run;
        Status status;
        bool linked;
        ToolsState toolsState;
        ActionState actionState;
        bool canReconnect;
    };
    const auto devices = [](RelaySyncController& c) { return c.refreshDevices(); };
    const auto pairing = [](RelaySyncController& c) { return c.createPairingCode(); };
    const auto revokePhone = [](RelaySyncController& c) {
        return c.revoke(RelayPhoneDevice{"d1", "Phone", rigStart, rigStart});
    };
    const auto disconnect = [](RelaySyncController& c) { return c.disconnectAll(); };
    const auto tools = [](RelaySyncController& c) -> QCoro::Task<void> {
        try {
            co_await c.refreshRemoteTools();
        } catch (...) {
        }
    };
    const auto toolPairing = [](RelaySyncController& c) { return c.createRemoteToolPairingCode(); };
    const auto revokeTool = [](RelaySyncController& c) {
        RelayRemoteTool tool;
        tool.id = "remote-1";
        return c.revoke(tool);
    };
    const Status connected = Status::connected();
    const Status boom = Status::failed("Boom.");
    const Status gone = Status::failed(missingText);
    const ToolsState idle = ToolsState::idle();
    const ToolsState unavailable = ToolsState::connectionUnavailable();
    const ActionState noAction = ActionState::idle();
    const Case cases[] = {
        {"devices ok", "GET", "channels/c1/devices", Answer::ok, devices, connected, true, idle, noAction,
         false},
        {"devices gone", "GET", "channels/c1/devices", Answer::channelMissing, devices, gone, true,
         unavailable, noAction, true},
        {"devices failed", "GET", "channels/c1/devices", Answer::serverError, devices, boom, true, idle,
         noAction, false},
        {"pairing ok", "POST", "channels/c1/pairings", Answer::ok, pairing, connected, true, idle, noAction,
         false},
        {"pairing gone", "POST", "channels/c1/pairings", Answer::channelMissing, pairing, gone, true,
         unavailable, noAction, true},
        {"pairing failed", "POST", "channels/c1/pairings", Answer::serverError, pairing, boom, true, idle,
         noAction, false},
        {"phone revoked", "DELETE", "channels/c1/devices/d1", Answer::ok, revokePhone, connected, true, idle,
         noAction, false},
        {"phone revoke gone", "DELETE", "channels/c1/devices/d1", Answer::channelMissing, revokePhone, gone,
         true, unavailable, noAction, true},
        {"phone revoke failed", "DELETE", "channels/c1/devices/d1", Answer::serverError, revokePhone, boom,
         true, idle, noAction, false},
        {"disconnected", "DELETE", "channels/c1", Answer::ok, disconnect, Status::disconnected(), false,
         ToolsState::unconfigured(), noAction, false},
        {"disconnect of a lost channel", "DELETE", "channels/c1", Answer::channelMissing, disconnect,
         Status::disconnected(), false, ToolsState::unconfigured(), noAction, false},
        {"disconnect failed", "DELETE", "channels/c1", Answer::serverError, disconnect, boom, true, idle,
         noAction, false},
        {"tools ok", "GET", "channels/c1/tools", Answer::ok, tools, connected, true, ToolsState::loaded(),
         noAction, false},
        {"tools gone", "GET", "channels/c1/tools", Answer::channelMissing, tools, connected, true,
         unavailable, noAction, true},
        {"tools failed", "GET", "channels/c1/tools", Answer::serverError, tools, connected, true,
         ToolsState::failed("Boom."), noAction, false},
        {"tool pairing ok", "POST", "channels/c1/tool-pairings", Answer::ok, toolPairing, connected, true,
         idle, noAction, false},
        {"tool pairing gone", "POST", "channels/c1/tool-pairings", Answer::channelMissing, toolPairing,
         connected, true, unavailable, ActionState::failed(missingText), true},
        {"tool pairing failed", "POST", "channels/c1/tool-pairings", Answer::serverError, toolPairing,
         connected, true, idle, ActionState::failed("Boom."), false},
        {"tool revoked", "DELETE", "channels/c1/tools/remote-1", Answer::ok, revokeTool, connected, true,
         idle, noAction, false},
        {"tool revoke gone", "DELETE", "channels/c1/tools/remote-1", Answer::channelMissing, revokeTool,
         connected, true, unavailable, ActionState::failed(missingText), true},
        {"tool revoke failed", "DELETE", "channels/c1/tools/remote-1", Answer::serverError, revokeTool,
         connected, true, idle, ActionState::failed("Boom."), false},
    };
    for (const Case& c : cases) {
        RelayRig r(*testTLSIdentity());
        r.link();
        if (c.answer == Answer::channelMissing)
            r.relay.reply(c.method, c.path, FakeReply::channelNotFound());
        else if (c.answer == Answer::serverError)
            r.relay.reply(c.method, c.path, FakeReply::error(500, "Boom."));
        RelaySyncController& controller = r.make();
        await(c.run(controller));
        EXPECT_EQ(r.relay.count(c.method, c.path), 1) << c.name;
        EXPECT_EQ(controller.status(), c.status)
            << c.name << ": " << controller.status().message.toStdString();
        EXPECT_EQ(r.isLinked(), c.linked) << c.name;
        EXPECT_EQ(controller.remoteToolsState(), c.toolsState)
            << c.name << ": " << controller.remoteToolsState().message.toStdString();
        EXPECT_EQ(controller.remoteToolActionState(), c.actionState) << c.name;
        EXPECT_EQ(controller.canReconnectRemoteTools(), c.canReconnect) << c.name;
        EXPECT_EQ(QFile::exists(r.tokenPath), c.linked) << c.name;
    }
}

// Replies nobody should trust, each against the device list.
TEST_F(RelayChannelTest, HostileReplies) {
    LoopbackHTTPServer elsewhere(*testTLSIdentity());
    elsewhere.respond = [](QTcpSocket* socket, const QByteArray&) {
        answerAndClose(socket, 200, R"({"devices":[]})", "Content-Type: application/json\r\n");
    };
    const QByteArray notFound = R"({"error":"Channel not found.","code":"channel_not_found"})";
    const QByteArray bomb = qCompress(QByteArray(3 * 1024 * 1024, ' ')).mid(4); // zlib stream, 3 MiB inflated
    struct Case {
        const char* name;
        FakeReply reply;
        QString message; // the failed status's text; empty: any text but the others here
    };
    const Case cases[] = {
        {"404 channel_not_found, JSON with a charset",
         {404, notFound, "application/json; charset=utf-8"},
         missingText},
        {"404 channel_not_found, JSON in capitals", {404, notFound, "APPLICATION/JSON"}, missingText},
        {"404 channel_not_found as HTML", {404, notFound, "text/html"}, "Channel not found."},
        {"404 code without an error key", {404, R"({"code":"channel_not_found"})"}, fallbackText},
        {"500 generic relay text", {500, R"({"error":"Relay request failed."})"}, fallbackText},
        {"502 the other generic text", {502, R"({"error":"The relay request failed."})"}, fallbackText},
        {"429 on lines with an override",
         {429, "{\"error\":\"Too many\\r\\nrequests\\u202e \"}"},
         "Too many requests"},
        {"401 repeating the token", {401, R"({"error":"Bad token tok-1."})"}, fallbackText},
        {"500 HTML page", {500, "<html><body>Internal error</body></html>", "text/html"}, fallbackText},
        {"302 elsewhere",
         {302,
          {},
          "text/plain",
          "Location: " + elsewhere.url("/project/tallix/api/v1/channels/c1/devices").toEncoded() + "\r\n"},
         fallbackText},
        {"3 MiB", {200, R"({"devices":[],"pad":")" + QByteArray(3 * 1024 * 1024, 'x') + "\"}"}, fallbackText},
        {"3 MiB once inflated",
         {200, bomb, "application/json", "Content-Encoding: deflate\r\n"},
         fallbackText},
        {"bad JSON", {200, R"({"devices":[)"}, RelayDecodingError().message()},
        {"no devices key", {200, R"({"phones":[]})"}, RelayDecodingError().message()},
    };
    rig->link();
    RelaySyncController& controller = rig->make();
    for (const Case& c : cases) {
        rig->relay.reply("GET", "channels/c1/devices", c.reply);
        await(controller.refreshDevices());
        EXPECT_EQ(controller.status(), Status::failed(c.message))
            << c.name << ": " << controller.status().message.toStdString();
        EXPECT_TRUE(controller.devices().isEmpty()) << c.name;
    }
    EXPECT_TRUE(elsewhere.requests.isEmpty()) << "a redirect must not carry the token elsewhere";

    // A body cut short.
    rig->relay.on("GET", "channels/c1/devices", [](const LoopbackHTTPRequest&) { return std::nullopt; });
    const auto cut = launch(controller.refreshDevices());
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    QTcpSocket* socket = rig->relay.held().front().socket;
    answerAndClose(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n",
                   R"({"devices":[)");
    ASSERT_TRUE(spinUntil([&] { return cut->done; }));
    EXPECT_EQ(controller.status().kind, Status::Kind::failed);
    EXPECT_FALSE(controller.status().message.isEmpty());
    EXPECT_NE(controller.status().message, RelayDecodingError().message());
}

TEST_F(RelayChannelTest, UnusableTokensAndIDsSendNothing) {
    rig->link();
    RelaySyncController& controller = rig->make();
    const qsizetype before = rig->relay.requests().size();

    for (const char* id : {"..", "a/b", "."}) {
        await(controller.revoke(RelayPhoneDevice{QString::fromLatin1(id), "Phone", rigStart, rigStart}));
        EXPECT_EQ(controller.status(), Status::failed(fallbackText)) << id;
    }
    writeToken(rig->tokenPath, "tok-1\r\nX-Injected: 1");
    await(controller.refreshDevices());
    EXPECT_EQ(controller.status(), Status::failed(fallbackText));
    QFile::remove(rig->tokenPath);
    await(controller.refreshDevices());
    EXPECT_EQ(controller.status(), Status::failed(RelaySyncError::missingCredential().message()));
    EXPECT_EQ(rig->relay.requests().size(), before);
}

TEST_F(RelayChannelTest, ALateDeviceListDoesNotComeBackAfterDisconnecting) {
    rig->link();
    RelaySyncController& controller = rig->make();
    rig->relay.hold("GET", "channels/c1/devices");
    const auto listing = launch(controller.refreshDevices());
    ASSERT_TRUE(rig->relay.waitForHeld(1));

    await(controller.disconnectAll());
    EXPECT_FALSE(rig->isLinked());
    EXPECT_EQ(controller.status(), Status::disconnected());

    rig->relay.answerHeld(0, FakeReply::json({{"devices", QJsonArray{deviceJSON("d1")}}}));
    ASSERT_TRUE(spinUntil([&] { return listing->done; }));
    EXPECT_TRUE(controller.devices().isEmpty());
    EXPECT_EQ(controller.status(), Status::disconnected());
}

TEST_F(RelayChannelTest, APairingCodeFailureKeepsThePreviousCode) {
    rig->link();
    RelaySyncController& controller = rig->make();
    await(controller.createPairingCode());
    EXPECT_EQ(controller.pairingCode(), "PAIR-2");
    rig->relay.reply("POST", "channels/c1/pairings", FakeReply::error(500, "Boom."));
    await(controller.createPairingCode());
    EXPECT_EQ(controller.pairingCode(), "PAIR-2");
    EXPECT_EQ(controller.status(), Status::failed("Boom."));

    await(controller.refreshDevices());
    ASSERT_EQ(controller.devices().size(), 1);
    rig->relay.reply("DELETE", "channels/c1/devices/d1", FakeReply::error(404, "No such device."));
    await(controller.revoke(controller.devices().front()));
    EXPECT_EQ(controller.status(), Status::failed("No such device."));
    EXPECT_EQ(controller.devices().size(), 1);
    rig->relay.reply("DELETE", "channels/c1/devices/d1", FakeReply::noContent());
    await(controller.revoke(controller.devices().front()));
    EXPECT_TRUE(controller.devices().isEmpty());
}
