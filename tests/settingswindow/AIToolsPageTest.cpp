#include "SettingsFixture.h"

#include "ui/settings/AIToolsPage.h"
#include "ui/settings/ConnectAIToolPage.h"
#include "ui/settings/RemoteToolsStatusView.h"
#include "ui/settings/ToolRows.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using namespace tallix;
using namespace tallix::test;

namespace {

class AIToolsPageTest : public SettingsFixture {
  protected:
    AIToolsPage* open() {
        navigation.setRoute({SettingsDestination::aiTools});
        HUDSettingsView* view = makeView();
        return page<AIToolsPage>(view);
    }

    static QStringList names(const QList<LocalToolRow*>& rows) {
        QStringList list;
        for (LocalToolRow* row : rows)
            list.append(row->nameLabel()->text());
        return list;
    }
    static LocalToolRow* row(AIToolsPage* page, const QString& id) {
        for (LocalToolRow* r : page->localRows())
            if (r->toolID().rawValue == id)
                return r;
        return nullptr;
    }
    QStringList toolOrder() const {
        QStringList list;
        for (const AIToolID& id : settings->toolOrder())
            list.append(id.rawValue);
        return list;
    }
};

QPushButton* dialogButton(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

} // namespace

TEST_F(AIToolsPageTest, EveryLocalToolIsListedWithItsStatus) {
    settings->setToolOrder({AIToolID::grok(), AIToolID::gemini(), AIToolID::claude()});
    localToolStatus.report(LocalToolStatus::Case::connected, AIToolID::chatGPT());
    localToolStatus.report(LocalToolStatus::Case::signedOut, AIToolID::claude());
    localToolStatus.report(LocalToolStatus::Case::credentialExpired, AIToolID::cursor());
    AIToolsPage* aiTools = open();
    ASSERT_TRUE(aiTools);
    EXPECT_EQ(names(aiTools->localRows()), QStringList({"Grok Build", "Claude", "ChatGPT", "Cursor"}));
    for (LocalToolRow* r : aiTools->localRows()) {
        EXPECT_FALSE(r->toggle()->isVisible()) << "no limits, no toggle";
        EXPECT_FALSE(r->expander()->isVisible());
    }
    const QColor secondary = SettingsStyle::colour(SettingsStyle::Tint::secondary);
    const QColor orange = SettingsStyle::colour(SettingsStyle::Tint::orange);
    EXPECT_EQ(row(aiTools, "chatGPT")->statusLabel()->text(),
              "Not connected. Open the ChatGPT or Codex app and sign in.")
        << "ChatGPT reads its snapshots, not the registry";
    EXPECT_EQ(row(aiTools, "claude")->statusLabel()->text(),
              "No Claude session found on this computer. Tallix checks automatically.");
    EXPECT_EQ(row(aiTools, "cursor")->statusLabel()->text(),
              "Sign-in expired. Open Cursor and sign in again.");
    EXPECT_EQ(row(aiTools, "cursor")->statusLabel()->palette().color(QPalette::WindowText), orange);
    EXPECT_EQ(row(aiTools, "grok")->statusLabel()->text(), "Checking…");
    EXPECT_EQ(row(aiTools, "grok")->statusLabel()->palette().color(QPalette::WindowText), secondary);
}

TEST_F(AIToolsPageTest, ToolsAndLimitsAreShownHiddenAndMoved) {
    settings->setToolOrder({AIToolID::chatGPT(), AIToolID::claude()});
    setSnapshots({limit("chatGPT", "five_hour", "5-hour"), limit("claude", "claude_week", "Week"),
                  limit("chatGPT", "weekly", "Weekly")});
    settings->setBucketOrder({"five_hour", "claude_week", "weekly"});
    AIToolsPage* aiTools = open();
    ASSERT_TRUE(aiTools);
    LocalToolRow* chatGPT = row(aiTools, "chatGPT");
    EXPECT_EQ(chatGPT->statusLabel()->text(), "Connected · Codex sign-in on this computer");
    ASSERT_TRUE(chatGPT->toggle()->isVisible());
    EXPECT_TRUE(chatGPT->toggle()->isChecked());
    EXPECT_EQ(chatGPT->toggle()->accessibleName(), "Show ChatGPT in the rail");
    EXPECT_EQ(chatGPT->expander()->text(), "2 limits");
    EXPECT_EQ(chatGPT->expander()->accessibleName(), "Show ChatGPT limits");
    EXPECT_EQ(row(aiTools, "claude")->expander()->text(), "1 limit");
    EXPECT_FALSE(chatGPT->limits()->isVisible());

    chatGPT->toggle()->setChecked(false);
    EXPECT_TRUE(settings->hiddenToolIDs().contains(AIToolID::chatGPT()));
    settle();
    EXPECT_TRUE(chatGPT->isVisible()) << "a hidden tool stays listed";
    chatGPT->toggle()->setChecked(true);
    EXPECT_FALSE(settings->hiddenToolIDs().contains(AIToolID::chatGPT()));

    chatGPT->expander()->click();
    settle();
    ASSERT_TRUE(chatGPT->limits()->isVisible()) << "expanded inside its own row";
    EXPECT_EQ(chatGPT->limits()->layout()->contentsMargins().left(), 34);
    EXPECT_EQ(chatGPT->expander()->accessibleName(), "Hide ChatGPT limits");
    QList<UsageTypeRow*> limits = chatGPT->limits()->rows();
    ASSERT_EQ(limits.size(), 2);
    EXPECT_EQ(limits[0]->toggle()->text(), "5-hour");
    EXPECT_EQ(limits[0]->upButton()->accessibleName(), "Move 5-hour up");

    limits[1]->toggle()->setChecked(false);
    EXPECT_TRUE(settings->hiddenBucketIDs().contains("weekly"));
    limits[0]->upButton()->click();
    EXPECT_EQ(settings->bucketOrder(), QStringList({"five_hour", "claude_week", "weekly"}))
        << "the first stays";
    limits[1]->upButton()->click();
    EXPECT_EQ(settings->bucketOrder(), QStringList({"weekly", "claude_week", "five_hour"}))
        << "past Claude's limit, which keeps its place";
    settle();
    limits = chatGPT->limits()->rows();
    ASSERT_EQ(limits.size(), 2);
    EXPECT_EQ(limits[0]->limit().id, "weekly");
    EXPECT_FALSE(limits[0]->toggle()->isChecked());

    chatGPT->expander()->click();
    settle();
    EXPECT_FALSE(chatGPT->limits()->isVisible());
}

TEST_F(AIToolsPageTest, RowsMoveByMenuAndAccessibilityActions) {
    AIToolsPage* aiTools = open();
    ASSERT_TRUE(aiTools);
    const QStringList start{"chatGPT", "claude", "gemini", "cursor", "grok"};
    ASSERT_EQ(toolOrder(), start);
    LocalToolRow* first = row(aiTools, "chatGPT");
    std::unique_ptr<QMenu> menu(aiTools->reorder()->makeMenu(first));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Move Up");
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    menu->actions()[1]->trigger();
    EXPECT_EQ(toolOrder(), QStringList({"claude", "chatGPT", "gemini", "cursor", "grok"}));

    // The last row cannot move down; accessibility offers the same two actions.
    settle();
    LocalToolRow* last = aiTools->localRows().last();
    EXPECT_EQ(last->toolID(), AIToolID::grok());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(last);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_TRUE(accessible->actionInterface()->actionNames().contains("Move Down"));
    accessible->actionInterface()->doAction("Move Down");
    EXPECT_EQ(toolOrder(), QStringList({"claude", "chatGPT", "gemini", "cursor", "grok"}));
    accessible->actionInterface()->doAction("Move Up");
    // Gemini has no row: Grok moves onto Cursor, the row above it.
    EXPECT_EQ(toolOrder(), QStringList({"claude", "chatGPT", "gemini", "grok", "cursor"}));
}

TEST_F(AIToolsPageTest, CachedRemoteToolsAndTheRelayStatusBlock) {
    settings->setToolOrder({AIToolID::chatGPT(), AIToolID("cached-x"), AIToolID::gemini()});
    QuotaSnapshot cached = limit("cached-x", "cached-x:weekly", "Weekly");
    cached.toolName = "Builder";
    setSnapshots({cached, limit("gemini", "gemini_daily")});
    AIToolsPage* aiTools = open();
    ASSERT_TRUE(aiTools);
    if (!relay())
        EXPECT_TRUE(aiTools->statusView()->isHidden());
    else
        EXPECT_EQ(aiTools->statusView()->texts(),
                  QStringList{"Pair an AI tool to see its limits on this computer."});
    const QList<CachedToolRow*> rows = aiTools->cachedRows();
    ASSERT_EQ(rows.size(), 1) << "Gemini is listed in neither section";
    EXPECT_EQ(rows[0]->toggle()->text(), "Builder");
    EXPECT_EQ(rows[0]->countLabel()->text(), "1 type");
    rows[0]->toggle()->setChecked(false);
    EXPECT_TRUE(settings->hiddenToolIDs().contains(AIToolID("cached-x")));
    EXPECT_TRUE(aiTools->remoteRows().isEmpty());

    aiTools->connectButton()->click();
    settle();
    EXPECT_EQ(navigation.route(), (QList<SettingsDestination>{SettingsDestination::aiTools,
                                                              SettingsDestination::remoteToolPairing}));
}

TEST_F(AIToolsPageTest, DetectRunsAManualRefresh) {
    AIToolsPage* aiTools = open();
    ASSERT_TRUE(aiTools);
    const int before = provider->refreshCount;
    EXPECT_EQ(aiTools->detectButton()->text(), "Detect");
    aiTools->detectButton()->click();
    settle();
    EXPECT_EQ(provider->refreshCount, before + 1);
    EXPECT_EQ(aiTools->detectButton()->text(), "Detect");
    EXPECT_TRUE(aiTools->detectButton()->isEnabled());
}

TEST_F(AIToolsPageTest, PairedRemoteToolsAreListedAndRemovedAfterConfirming) {
    REQUIRE_RELAY();
    rig->link();
    rig->relay.reply("GET", "channels/c1/tools", toolsReply({"remote-2", "remote-1"}));
    rig->relay.reply("DELETE", "channels/c1/tools/remote-2", FakeReply::noContent());
    settings->setToolOrder({AIToolID::chatGPT(), AIToolID("remote-2")});
    AIToolsPage* aiTools = open();
    ASSERT_TRUE(aiTools);
    ASSERT_TRUE(spinUntil([&] { return aiTools->remoteRows().size() == 2; })) << "the page asked the relay";
    EXPECT_EQ(aiTools->remoteRows()[0]->nameLabel()->text(), "Tool remote-2") << "the tool order first";
    EXPECT_EQ(aiTools->remoteRows()[1]->nameLabel()->text(), "Tool remote-1");
    EXPECT_TRUE(aiTools->statusView()->isHidden()) << "a loaded list has no status block";
    RemoteToolRow* remote = aiTools->remoteRows()[0];
    EXPECT_EQ(remote->statusLabel()->text(), "Paired · Waiting for limits");
    EXPECT_EQ(remote->removeButton()->accessibleName(), "Remove Tool remote-2");
    EXPECT_FALSE(remote->toggle()->isVisible()) << "no limits in the usage store yet";

    HUDSettingsView* view = qobject_cast<HUDSettingsView*>(views.back()->findChild<HUDSettingsView*>());
    remote->removeButton()->click();
    QMessageBox* dialog = view->removalDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text(), "Remove remote tool?");
    EXPECT_EQ(dialog->informativeText(),
              "This revokes Tool remote-2's relay credential and removes its synced limits.");
    ASSERT_TRUE(view->state().remoteToolToDelete);
    auto* explanation = dialog->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_TRUE(explanation);
    EXPECT_EQ(explanation->textFormat(), Qt::PlainText) << "it names the relay's tool";
    // Every text on the page is shown literally: names and messages come from the relay.
    for (const QLabel* label : aiTools->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    dialog->reject();
    settle();
    EXPECT_FALSE(view->state().remoteToolToDelete);
    EXPECT_EQ(rig->relay.count("DELETE", "channels/c1/tools/remote-2"), 0) << "dismissing keeps the tool";

    const int refreshes = provider->refreshCount;
    remote->removeButton()->click();
    dialog = view->removalDialog();
    ASSERT_TRUE(dialog);
    dialogButton(dialog, "Remove Tool remote-2")->click();
    ASSERT_TRUE(rig->relay.waitForCount("DELETE", "channels/c1/tools/remote-2", 1));
    EXPECT_TRUE(spinUntil([&] { return provider->refreshCount > refreshes; }))
        << "usage refreshes after removal";
    EXPECT_TRUE(spinUntil([&] { return aiTools->remoteRows().size() == 1; }));
}

TEST_F(AIToolsPageTest, AFailedListShowsItsMessageWithRetry) {
    REQUIRE_RELAY();
    rig->link();
    rig->relay.reply("GET", "channels/c1/tools", FakeReply::error(500, "The relay is resting."));
    AIToolsPage* aiTools = open();
    ASSERT_TRUE(aiTools);
    ASSERT_TRUE(spinUntil([&] {
        return relay()->remoteToolsState().kind == RelaySyncController::RemoteToolsState::Kind::failed;
    }));
    settle();
    const QStringList texts = aiTools->statusView()->texts();
    ASSERT_EQ(texts.size(), 2) << "nothing known: no line about saved tools";
    EXPECT_EQ(texts[0], "Couldn’t load remote tools");
    EXPECT_EQ(texts[1], relay()->remoteToolsState().message);
    ASSERT_TRUE(aiTools->statusView()->retryButton()->isVisible());
    EXPECT_EQ(aiTools->statusView()->retryButton()->text(), "Retry");
    const int before = provider->refreshCount;
    aiTools->statusView()->retryButton()->click();
    EXPECT_TRUE(spinUntil([&] { return provider->refreshCount > before; })) << "a whole manual usage refresh";
}
