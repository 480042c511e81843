#include "SettingsFixture.h"

#include "core/settingspages/SettingsText.h"
#include "core/usage/RemoteToolSetupPrompt.h"
#include "ui/settings/AIToolsPage.h"
#include "ui/settings/ConnectAIToolPage.h"
#include "ui/settings/IPhoneSyncPage.h"
#include "ui/settings/PhonePairingWatch.h"
#include "ui/settings/RemoteToolsStatusView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace tallix;
using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

class RelayPagesTest : public SettingsFixture {
  protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        if (rig)
            relay();
    }

    template <class Page> Page* open(SettingsDestination destination) {
        navigation.setRoute({destination});
        HUDSettingsView* view = makeView();
        return page<Page>(view);
    }

    static QPushButton* dialogButton(QMessageBox* box, const QString& text) {
        for (QAbstractButton* button : box->buttons())
            if (button->text() == text)
                return qobject_cast<QPushButton*>(button);
        return nullptr;
    }
};

} // namespace

TEST_F(RelayPagesTest, SyncPageLinksThisComputerAndPairsPhones) {
    REQUIRE_RELAY();
    auto* sync = open<IPhoneSyncPage>(SettingsDestination::iPhoneSync);
    ASSERT_TRUE(sync);
    EXPECT_FALSE(sync->showsLinkedForm());
    EXPECT_EQ(shownText(sync->notConnectedTitle()), "Not Connected");
    EXPECT_EQ(shownText(sync->mainButton()), "Create Connection");
    EXPECT_FALSE(shownText(sync->disconnectButton())) << "no Disconnect All while not linked";
    EXPECT_FALSE(shownText(sync->noDevicesText()));
    EXPECT_FALSE(shownText(sync->footer()));
    EXPECT_FALSE(shownText(sync->pairingCode()));

    // While the channel is being made the button cannot make a second one.
    rig->relay.hold("POST", "channels");
    sync->mainButton()->click();
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    settle();
    EXPECT_FALSE(sync->mainButton()->isEnabled());
    rig->relay.answerHeld(0, FakeReply::json({{"channelID", "c2"},
                                              {"uploadToken", "tok-2"},
                                              {"macName", "Relay Name"},
                                              {"pairingCode", "PAIR-1"},
                                              {"expiresAt", rigStart.addSecs(600).toString(Qt::ISODate)}}));
    ASSERT_TRUE(spinUntil([&] { return sync->showsLinkedForm() && shownText(sync->pairingCode()); }));
    settle();
    EXPECT_TRUE(sync->mainButton()->isEnabled());
    EXPECT_EQ(shownText(sync->mainButton()), "Add iPhone");
    EXPECT_EQ(shownText(sync->pairingCode()), "PAIR-1");
    EXPECT_EQ(shownText(sync->pairingExpiry()), "Expires " + SettingsText::shortTime(rigStart.addSecs(600)) +
                                                    ". Each code connects one iPhone.");
    EXPECT_EQ(shownText(sync->macName()), "Relay Name");
    EXPECT_TRUE(shownText(sync->footer())->contains("session titles and workspace names"));

    // A phone that takes the code shows within one refresh, not at the next heartbeat.
    rig->relay.reply("GET", "channels/c2/devices", FakeReply::json({{"devices", QJsonArray{}}}));
    // The first read of the phones answers over the network: waited for, not timed.
    EXPECT_TRUE(spinUntil([&] {
        sync->reload();
        return shownText(sync->noDevicesText()) == QStringLiteral("No iPhones paired yet.");
    }));
    rig->relay.reply("GET", "channels/c2/devices",
                     FakeReply::json({{"devices", QJsonArray{deviceJSON("d1")}}}));
    const qsizetype reads = rig->relay.count("GET", "channels/c2/devices");
    advance(PhonePairingWatch::deviceRefreshInterval);
    ASSERT_TRUE(rig->relay.waitForCount("GET", "channels/c2/devices", reads + 1));
    ASSERT_TRUE(spinUntil([&] { return sync->deviceNames() == QStringList{"Phone d1"}; }));
    EXPECT_FALSE(shownText(sync->noDevicesText()));

    // The code leaves the page when it expires, and the phones are no longer read.
    advance(600s - PhonePairingWatch::deviceRefreshInterval + 1s);
    settle();
    EXPECT_FALSE(shownText(sync->pairingCode()));
    EXPECT_FALSE(sync->pairingWatch()->isWatching());
}

TEST_F(RelayPagesTest, DisconnectAllAsksFirst) {
    REQUIRE_RELAY();
    rig->link();
    rig->controller.reset();
    relay();
    auto* sync = open<IPhoneSyncPage>(SettingsDestination::iPhoneSync);
    ASSERT_TRUE(sync);
    ASSERT_TRUE(spinUntil([&] { return sync->deviceNames() == QStringList{"Phone d1"}; }))
        << "the page reads the phones when it shows";
    EXPECT_EQ(shownText(sync->statusText()), SettingsText::relayStatusText(relay()->status()));

    sync->disconnectButton()->click();
    QMessageBox* dialog = sync->disconnectDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), "Disconnect all devices?");
    dialog->reject();
    settle();
    EXPECT_EQ(rig->relay.count("DELETE", "channels/c1"), 0);
    EXPECT_TRUE(rig->isLinked());

    sync->disconnectButton()->click();
    dialog = sync->disconnectDialog();
    ASSERT_TRUE(dialog);
    dialogButton(dialog, "Disconnect All")->click();
    ASSERT_TRUE(rig->relay.waitForCount("DELETE", "channels/c1", 1));
    ASSERT_TRUE(spinUntil([&] { return !sync->showsLinkedForm(); }));
    EXPECT_EQ(shownText(sync->notConnectedTitle()), "Not Connected");
}

TEST_F(RelayPagesTest, SyncStatusShowsTheRelaysMessage) {
    REQUIRE_RELAY();
    rig->link();
    rig->controller.reset();
    relay();
    rig->relay.reply("POST", "channels/c1/pairings", FakeReply::error(500, "Pairing is paused."));
    auto* sync = open<IPhoneSyncPage>(SettingsDestination::iPhoneSync);
    ASSERT_TRUE(sync);
    // The phones the page reads as it shows are in first: their answer would otherwise put the
    // status back to connected when it comes after the failure.
    ASSERT_TRUE(spinUntil([&] { return sync->deviceNames() == QStringList{"Phone d1"}; }));
    sync->mainButton()->click();
    ASSERT_TRUE(
        spinUntil([&] { return relay()->status().kind == RelaySyncController::Status::Kind::failed; }));
    settle();
    EXPECT_EQ(shownText(sync->statusText()), relay()->status().message);
    EXPECT_TRUE(sync->showsLinkedForm());
}

TEST_F(RelayPagesTest, ConnectPageCopiesTheInstructionsWithTheCode) {
    REQUIRE_RELAY();
    auto* connectPage = open<ConnectAIToolPage>(SettingsDestination::remoteToolPairing);
    ASSERT_TRUE(connectPage);
    EXPECT_EQ(shownText(connectPage->createButton()), "Create Pairing Code");
    EXPECT_FALSE(shownText(connectPage->pairingCode()));
    EXPECT_TRUE(connectPage->pairedSection()->isHidden()) << "not linked and no tools";
    EXPECT_EQ(shownText(connectPage->macName()), "test-host");

    rig->relay.hold("POST", "channels/c2/tool-pairings");
    connectPage->createButton()->click();
    ASSERT_TRUE(rig->relay.waitForHeld(1));
    settle();
    EXPECT_EQ(connectPage->createButton()->text(), "Creating…");
    EXPECT_FALSE(connectPage->createButton()->isEnabled());
    rig->relay.answerHeld(0, pairingReply("TOOL-1", rigStart.addSecs(600)));
    ASSERT_TRUE(spinUntil([&] { return shownText(connectPage->pairingCode()) == "TOOL-1"; }));
    EXPECT_EQ(shownText(connectPage->pairingExpiry()), "Expires " +
                                                           SettingsText::shortTime(rigStart.addSecs(600)) +
                                                           ". Each code connects one AI tool.");
    EXPECT_FALSE(connectPage->pairedSection()->isHidden()) << "linked now";
    EXPECT_EQ(connectPage->copyButton()->text(), "Copy Connection Instructions");

    connectPage->copyButton()->click();
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *RemoteToolSetupPrompt::text("TOOL-1"));
    EXPECT_EQ(connectPage->copyButton()->text(), "Instructions Copied");
    connectPage->newCodeButton()->click();
    settle();
    EXPECT_EQ(connectPage->copyButton()->text(), "Copy Connection Instructions");
}

TEST_F(RelayPagesTest, ACodeThatIsNoCodeOrHasExpiredIsNotShown) {
    REQUIRE_RELAY();
    rig->link();
    rig->controller.reset();
    relay();
    rig->relay.reply("POST", "channels/c1/tool-pairings",
                     pairingReply("<b>1</b> code", rigStart.addSecs(600)));
    auto* connectPage = open<ConnectAIToolPage>(SettingsDestination::remoteToolPairing);
    ASSERT_TRUE(connectPage);
    QGuiApplication::clipboard()->setText("before");
    connectPage->createButton()->click();
    // Judged once the relay's answer is in; a second click before that would join this creation.
    ASSERT_TRUE(spinUntil([&] {
        return rig->relay.count("POST", "channels/c1/tool-pairings") == 1 &&
               relay()->remoteToolActionState().kind !=
                   RelaySyncController::RemoteToolActionState::Kind::connecting;
    }));
    settle();
    EXPECT_FALSE(shownText(connectPage->pairingCode()));
    EXPECT_TRUE(shownText(connectPage->createButton()));
    connectPage->copyInstructions();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    rig->relay.reply("POST", "channels/c1/tool-pairings", pairingReply("TOOL-9", rigStart.addSecs(60)));
    connectPage->createButton()->click();
    ASSERT_TRUE(spinUntil([&] { return shownText(connectPage->pairingCode()) == "TOOL-9"; }));
    advance(61s);
    EXPECT_FALSE(shownText(connectPage->pairingCode())) << "gone at its expiry";
}

TEST_F(RelayPagesTest, ConnectPageListsPairedToolsInTheRelaysOrder) {
    REQUIRE_RELAY();
    rig->link();
    rig->controller.reset();
    relay();
    rig->relay.reply("GET", "channels/c1/tools", toolsReply({"zeta", "alpha"}));
    rig->relay.reply("DELETE", "channels/c1/tools/zeta", FakeReply::noContent());
    settings->setToolOrder({AIToolID("alpha"), AIToolID("zeta")});
    auto* connectPage = open<ConnectAIToolPage>(SettingsDestination::remoteToolPairing);
    ASSERT_TRUE(connectPage);
    ASSERT_TRUE(
        spinUntil([&] { return connectPage->toolNames() == QStringList({"Tool zeta", "Tool alpha"}); }));
    const int refreshes = provider->refreshCount;
    connectPage->revokeButtons()[0]->click();
    ASSERT_TRUE(rig->relay.waitForCount("DELETE", "channels/c1/tools/zeta", 1)) << "no confirmation here";
    EXPECT_TRUE(spinUntil([&] { return provider->refreshCount > refreshes; }));
}

TEST_F(RelayPagesTest, ReconnectOpensTheConnectPageOnceAndShowsTheNewCode) {
    REQUIRE_RELAY();
    rig->link();
    rig->controller.reset();
    relay();
    rig->relay.reply("GET", "channels/c1/tools", FakeReply::channelNotFound());
    navigation.setRoute({SettingsDestination::aiTools});
    HUDSettingsView* view = makeView();
    auto* aiTools = page<AIToolsPage>(view);
    ASSERT_TRUE(aiTools);
    ASSERT_TRUE(spinUntil([&] { return aiTools->statusView()->reconnectButton()->isVisible(); }));
    EXPECT_EQ(aiTools->statusView()->texts(),
              QStringList({"Saved connection is no longer available",
                           "Reconnect this computer, then pair your iPhones and AI tools again."}));
    ASSERT_TRUE(aiTools->statusView()->reconnectButton()->isEnabled());
    aiTools->statusView()->reconnectButton()->click();
    EXPECT_TRUE(view->state().isReconnectingRemoteTools);
    EXPECT_EQ(navigation.route(), (QList<SettingsDestination>{SettingsDestination::aiTools,
                                                              SettingsDestination::remoteToolPairing}));
    // Pressed again from the Connect AI Tool page, it does not open that page a second time.
    view->updateState([](SettingsViewState& state) { state.isReconnectingRemoteTools = false; });
    view->reconnectRemoteTools();
    EXPECT_EQ(navigation.route().size(), 2);

    auto* connectPage = page<ConnectAIToolPage>(view);
    ASSERT_TRUE(connectPage);
    ASSERT_TRUE(spinUntil([&] { return shownText(connectPage->pairingCode()) == "TOOL-1"; }))
        << "a new channel and a new code";
    EXPECT_TRUE(spinUntil([&] { return !view->state().isReconnectingRemoteTools; }));
}
