#include "RelayRig.h"

#include "core/relay/RelaySyncError.h"
#include "core/relay/RelayTransportError.h"
#include "core/usage/CompositeUsageProvider.h"
#include "core/usage/RemoteUsageError.h"
#include "core/usage/RemoteUsageProvider.h"
#include "core/usage/UsageStore.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

using Status = RelaySyncController::Status;
using ToolsState = RelaySyncController::RemoteToolsState;
using ActionState = RelaySyncController::RemoteToolActionState;

namespace {

const QString toolsPath = QStringLiteral("channels/c1/tools");

QStringList ids(const QList<RelayRemoteTool>& tools) {
    QStringList list;
    for (const RelayRemoteTool& tool : tools)
        list.append(tool.id);
    return list;
}

QStringList snapshotIDs(const QList<QuotaSnapshot>& snapshots) {
    QStringList list;
    for (const QuotaSnapshot& s : snapshots)
        list.append(s.id);
    return list;
}

template <class E> bool threw(const Awaited<QList<QuotaSnapshot>>& outcome) {
    return outcome.errorAs<E>().has_value();
}

bool threwNoSources(const Awaited<QList<QuotaSnapshot>>& outcome) {
    const auto error = outcome.errorAs<RemoteUsageError>();
    return error && error->kind() == RemoteUsageError::Kind::noSources;
}

// A local source with nothing to say, for the usage pipeline around the relay.
class NoLocalUsage final : public CodexUsageProviding {
  public:
    QCoro::Task<AccountUsageResult> refresh() override { co_return AccountUsageResult::authenticated({}); }
    std::shared_ptr<AsyncChannel<QList<QuotaSnapshot>>> updates() override {
        auto channel = std::make_shared<AsyncChannel<QList<QuotaSnapshot>>>();
        channel->close();
        return channel;
    }
    QCoro::Task<void> stop() override { co_return; }
};

class RelayRemoteToolsTest : public LinkedRelayTest {};

} // namespace

TEST_F(RelayRemoteToolsTest, ConcurrentRefreshesShareOneRequest) {
    rig->relay.hold("GET", toolsPath);
    const auto first = launch(controller->refreshRemoteTools());
    const auto second = launch(controller->refreshRemoteTools());
    EXPECT_EQ(controller->remoteToolsState(), ToolsState::loading());
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    rig->settle();
    EXPECT_EQ(rig->relay.count("GET", toolsPath), 1);

    rig->relay.answerHeld(0, toolsReply({"remote-1", "remote-2"}));
    ASSERT_TRUE(spinUntil([&] { return first->done && second->done; }));
    ASSERT_TRUE(first->outcome.value && second->outcome.value);
    EXPECT_EQ(snapshotIDs(*first->outcome.value), QStringList({"remote-1:weekly", "remote-2:weekly"}));
    EXPECT_EQ(*first->outcome.value, *second->outcome.value);
    EXPECT_EQ(controller->remoteToolsState(), ToolsState::loaded());
    EXPECT_EQ(ids(controller->remoteTools()), QStringList({"remote-1", "remote-2"}));

    // Done: the next call asks again.
    rig->relay.reply("GET", toolsPath, toolsReply({"remote-1"}));
    await(controller->refreshRemoteTools());
    EXPECT_EQ(rig->relay.count("GET", toolsPath), 2);
}

TEST_F(RelayRemoteToolsTest, BuiltInAndUnaddressableToolsAreLeftOut) {
    rig->relay.reply("GET", toolsPath, toolsReply({"chatGPT", "claude", "..", "a/b", "", "mine", "cursor"}));
    const QList<QuotaSnapshot> snapshots = await(controller->refreshRemoteTools());
    EXPECT_EQ(ids(controller->remoteTools()), QStringList({"mine"}));
    EXPECT_EQ(snapshotIDs(snapshots), QStringList({"mine:weekly"}));

    // Nothing left is no sources, but the list is loaded.
    rig->relay.reply("GET", toolsPath, toolsReply({"grok"}));
    const auto none = awaitOutcome(controller->refreshRemoteTools());
    EXPECT_TRUE(threwNoSources(none));
    EXPECT_TRUE(controller->remoteTools().isEmpty());
    EXPECT_EQ(controller->remoteToolsState(), ToolsState::loaded());
}

TEST_F(RelayRemoteToolsTest, ARemovalDuringAFetchKeepsTheToolAway) {
    await(controller->refreshRemoteTools());
    ASSERT_EQ(ids(controller->remoteTools()), QStringList({"remote-1"}));

    rig->relay.hold("GET", toolsPath);
    const auto fetching = launch(controller->refreshRemoteTools());
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    EXPECT_EQ(controller->remoteToolsState(), ToolsState::loading());

    await(controller->revoke(controller->remoteTools().front()));
    EXPECT_TRUE(controller->remoteTools().isEmpty());
    EXPECT_EQ(controller->remoteToolsState(), ToolsState::loaded()); // as before the fetch
    EXPECT_EQ(controller->remoteToolActionState(), ActionState::idle());
    ASSERT_TRUE(spinUntil([&] { return fetching->done; }));
    EXPECT_TRUE(threw<RelayTransportError>(fetching->outcome));

    rig->relay.answerHeld(0, toolsReply({"remote-1"}));
    rig->settle();
    EXPECT_TRUE(controller->remoteTools().isEmpty());
    EXPECT_EQ(rig->relay.count("DELETE", "channels/c1/tools/remote-1"), 1);
}

TEST_F(RelayRemoteToolsTest, AChannelTheRelayLostIsReplacedOnReconnect) {
    rig->relay.reply("GET", toolsPath, FakeReply::channelNotFound());
    const auto lost = awaitOutcome(controller->refreshRemoteTools());
    const auto error = lost.errorAs<RelaySyncError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RelaySyncError::Kind::channelMissing);
    EXPECT_EQ(controller->remoteToolsState(), ToolsState::connectionUnavailable());
    EXPECT_TRUE(controller->canReconnectRemoteTools());
    EXPECT_TRUE(rig->isLinked()); // not forgotten until the user reconnects

    await(controller->reconnectRemoteTools());
    EXPECT_EQ(rig->relay.count("GET", toolsPath), 2);
    EXPECT_EQ(rig->channelID(), "c2");
    EXPECT_EQ(RelayMacCredentialStore(rig->tokenPath).requestToken(), "tok-2");
    EXPECT_EQ(rig->relay.count("PUT", "channels/c2/snapshot"), 1);
    EXPECT_EQ(controller->remotePairingCode(), "TOOL-1");
    EXPECT_EQ(controller->remoteToolActionState(), ActionState::idle());
    EXPECT_FALSE(controller->canReconnectRemoteTools());
    EXPECT_EQ(controller->status(), Status::connected());

    // Without the mark, reconnecting does nothing.
    const qsizetype requests = rig->relay.requests().size();
    await(controller->reconnectRemoteTools());
    EXPECT_EQ(rig->relay.requests().size(), requests);
}

TEST_F(RelayRemoteToolsTest, ReconnectFindingToolsOrNoneIsDone) {
    rig->relay.reply("GET", toolsPath, FakeReply::channelNotFound());
    awaitOutcome(controller->refreshRemoteTools());
    rig->relay.reply("GET", toolsPath, toolsReply({}));
    await(controller->reconnectRemoteTools());
    EXPECT_EQ(controller->remoteToolActionState(), ActionState::idle());
    EXPECT_EQ(controller->remoteToolsState(), ToolsState::loaded());
    EXPECT_FALSE(controller->canReconnectRemoteTools());
    EXPECT_EQ(rig->channelID(), "c1");
}

TEST_F(RelayRemoteToolsTest, PairingWithoutAChannelShowsTheCreationFailure) {
    await(controller->disconnectAll());
    rig->relay.reply("POST", "channels", FakeReply::error(503, "Relay is full."));
    await(controller->createRemoteToolPairingCode());
    EXPECT_EQ(controller->remoteToolActionState(), ActionState::failed("Relay is full."));
    EXPECT_FALSE(controller->remotePairingCode());
}

TEST_F(RelayRemoteToolsTest, ThePairingPollEndsWithTheNewToolOrTheCodesExpiry) {
    await(controller->refreshRemoteTools()); // remote-1 is known
    rig->relay.reply("POST", "channels/c1/tool-pairings", pairingReply("TOOL-9", rigStart.addSecs(5)));
    await(controller->createRemoteToolPairingCode());
    EXPECT_EQ(controller->remotePairingCode(), "TOOL-9");
    EXPECT_EQ(controller->remotePairingExpiresAt(), rigStart.addSecs(5));

    // Polls at 2 and 4 seconds find nothing new; the one at 6 finds the code expired.
    for (int poll = 1; poll <= 2; ++poll) {
        ASSERT_TRUE(spinUntil([&] { return rig->clock->pendingCount() == 1; }));
        EXPECT_EQ(rig->clock->nextDue(), 2s);
        rig->clock->advance(2s);
        ASSERT_TRUE(rig->relay.waitForCount("GET", toolsPath, 1 + poll));
        EXPECT_TRUE(controller->remotePairingCode());
    }
    ASSERT_TRUE(spinUntil([&] { return rig->clock->pendingCount() == 1; }));
    rig->clock->advance(2s);
    ASSERT_TRUE(rig->relay.waitForCount("GET", toolsPath, 4));
    ASSERT_TRUE(spinUntil([&] { return !controller->remotePairingCode(); }));
    EXPECT_FALSE(controller->remotePairingExpiresAt());
    rig->settle();
    EXPECT_EQ(rig->clock->pendingCount(), 0);

    // A new code; the tool arrives at the second poll.
    rig->relay.reply("POST", "channels/c1/tool-pairings", pairingReply("TOOL-10", rigStart.addSecs(600)));
    await(controller->createRemoteToolPairingCode());
    rig->clock->advance(2s);
    ASSERT_TRUE(rig->relay.waitForCount("GET", toolsPath, 5));
    ASSERT_TRUE(spinUntil([&] { return rig->clock->pendingCount() == 1; }));
    EXPECT_EQ(controller->remotePairingCode(), "TOOL-10");
    rig->relay.reply("GET", toolsPath, toolsReply({"remote-1", "remote-new"}));
    rig->clock->advance(2s);
    ASSERT_TRUE(spinUntil([&] { return !controller->remotePairingCode(); }));
    EXPECT_EQ(ids(controller->remoteTools()), QStringList({"remote-1", "remote-new"}));
    rig->settle();
    EXPECT_EQ(rig->clock->pendingCount(), 0);
}

TEST_F(RelayRemoteToolsTest, DisconnectingEndsThePollAndFetches) {
    rig->relay.hold("GET", toolsPath);
    await(controller->createRemoteToolPairingCode());
    const auto fetching = launch(controller->refreshRemoteTools());
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    await(controller->disconnectAll());
    ASSERT_TRUE(spinUntil([&] { return fetching->done; }));
    EXPECT_TRUE(threw<RelayTransportError>(fetching->outcome));
    EXPECT_EQ(controller->remoteToolsState(), ToolsState::unconfigured());
    EXPECT_FALSE(controller->remotePairingCode());
    rig->settle();
    EXPECT_EQ(rig->clock->pendingCount(), 0);

    const auto unlinked = awaitOutcome(controller->refreshRemoteTools());
    EXPECT_TRUE(threwNoSources(unlinked));
}

// The relay's remote tools reach the usage read-out the way the application wires them.
TEST_F(RelayRemoteToolsTest, RemoteToolsReachTheUsageStore) {
    QPointer<RelaySyncController> relay(controller);
    auto remote = std::make_shared<RemoteUsageProvider>([relay]() -> QCoro::Task<QList<QuotaSnapshot>> {
        if (!relay)
            throw RemoteUsageError::noSources();
        co_return co_await relay->refreshRemoteTools();
    });
    auto composite = std::make_shared<CompositeUsageProvider>(
        std::make_shared<NoLocalUsage>(), QList<CompositeUsageProvider::Provider>{}, remote, 60s, rig->clock);
    UsageStore store(composite, rig->clock);
    await(store.requestRefresh());

    const QList<QuotaSnapshot> shown = store.state().snapshots();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].id, "remote-1:weekly");
    EXPECT_EQ(shown[0].toolID, AIToolID(QStringLiteral("remote-1")));
    EXPECT_EQ(shown[0].toolName, "Tool remote-1");
    EXPECT_EQ(shown[0].remainingPercent, 40);
    EXPECT_EQ(shown[0].updatedAt, QDateTime(QDate(2026, 7, 19), QTime(11, 0), Qt::UTC));
    await(composite->stop());
}
