// The settings window on a real X display, bare and under a window manager: its size as the
// server has it, linking and pairing against the fake relay, the real clipboard, and a tool row
// dragged with the pointer.
#define QTEST_QPA_MOUSE_HANDLING // pointer events go through the window, as the desktop's do

#include "SettingsFixture.h"
#include "TestDisplay.h"
#include "X11Probe.h"

#include "core/usage/RemoteToolSetupPrompt.h"
#include "ui/settings/AIToolsPage.h"
#include "ui/settings/ConnectAIToolPage.h"
#include "ui/settings/FeedbackPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/IPhoneSyncPage.h"
#include "ui/settings/PhonePairingWatch.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/settings/ToolRows.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace tallix;
using namespace tallix::test;
using namespace tallix::test::X11Probe;
using namespace std::chrono_literals;

namespace {

class SettingsDesktopTest : public SettingsFixture {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_EQ(hasWindowManager(), TestDisplay::current() != TestDisplay::WindowManager::none);
        SettingsFixture::SetUp();
    }
    void TearDown() override {
        window.reset();
        SettingsFixture::TearDown();
    }

    HUDSettingsRootView* present() {
        window = std::make_unique<SettingsWindowController>(context(), SettingsWindowController::Form::pages);
        window->present();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window(), tallix::test::hangGuardMs));
        return window->pages();
    }

    std::unique_ptr<SettingsWindowController> window;
};

} // namespace

TEST_F(SettingsDesktopTest, TheWindowIs520WideAndNoTallerThanItsScreenLess96) {
    HUDSettingsRootView* root = present();
    ASSERT_TRUE(root);
    const int bound = root->screen()->availableGeometry().height() - 96;
    const WId id = root->winId();
    ASSERT_TRUE(settles([&] { return frame(id).width() == 520 && frame(id).height() == root->height(); }))
        << frame(id).width() << "x" << frame(id).height();
    EXPECT_LE(frame(id).height(), bound);
    EXPECT_GE(frame(id).height(), 300);
    // The window is as tall as the page asks, within the bound.
    EXPECT_GT(root->windowHeight().pageHeight(), 0);
    EXPECT_EQ(root->height(), root->windowHeight().height());

    // A page that needs more room grows the window at once.
    navigation.push(SettingsDestination::feedback);
    ASSERT_TRUE(
        spinUntil([&] { return qobject_cast<FeedbackPage*>(root->settingsView()->page()) != nullptr; }));
    settle(100);
    EXPECT_TRUE(settles([&] { return frame(id).width() == 520 && frame(id).height() == root->height(); }));
    EXPECT_LE(frame(id).height(), bound);
}

TEST_F(SettingsDesktopTest, CtrlWClosesEitherFormAndEscTheOnePageOne) {
    const struct {
        SettingsWindowController::Form form;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    } cases[] = {{SettingsWindowController::Form::pages, Qt::Key_W, Qt::ControlModifier, true},
                 {SettingsWindowController::Form::onePage, Qt::Key_W, Qt::ControlModifier, true},
                 {SettingsWindowController::Form::onePage, Qt::Key_Escape, Qt::NoModifier, true},
                 {SettingsWindowController::Form::pages, Qt::Key_W, Qt::NoModifier, false}};
    for (const auto& c : cases) {
        window = std::make_unique<SettingsWindowController>(context(), c.form);
        window->present();
        QWidget* shown = window->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown, tallix::test::hangGuardMs));
        shown->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(shown, tallix::test::hangGuardMs));
        QTest::keyClick(shown, c.key, c.modifiers);
        EXPECT_TRUE(settles([&] { return isViewable(shown->winId()) != c.closes; }))
            << int(c.form) << " " << c.key;
        window.reset();
    }
}

TEST_F(SettingsDesktopTest, LinkPairAPhoneAndDisconnectEverything) {
    REQUIRE_RELAY();
    relay();
    navigation.setRoute({SettingsDestination::iPhoneSync});
    HUDSettingsRootView* root = present();
    auto* sync = qobject_cast<IPhoneSyncPage*>(root->settingsView()->page());
    ASSERT_TRUE(sync);
    EXPECT_EQ(shownText(sync->notConnectedTitle()), "Not Connected");
    rig->relay.reply("GET", "channels/c2/devices", FakeReply::json({{"devices", QJsonArray{}}}));

    QTest::mouseClick(sync->mainButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shownText(sync->pairingCode()) == "PAIR-1"; }));
    EXPECT_EQ(sync->deviceNames(), QStringList{});

    // The phone takes the code; its row shows at the next read, 5 seconds on.
    rig->relay.reply("GET", "channels/c2/devices",
                     FakeReply::json({{"devices", QJsonArray{deviceJSON("d1")}}}));
    advance(PhonePairingWatch::deviceRefreshInterval);
    ASSERT_TRUE(spinUntil([&] { return sync->deviceNames() == QStringList{"Phone d1"}; }));

    QTest::mouseClick(sync->disconnectButton(), Qt::LeftButton);
    QMessageBox* dialog = sync->disconnectDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog, tallix::test::hangGuardMs));
    for (QAbstractButton* button : dialog->buttons())
        if (button->text() == "Disconnect All")
            QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shownText(sync->notConnectedTitle()) == "Not Connected"; }));
    EXPECT_EQ(rig->relay.count("DELETE", "channels/c2"), 1);
}

TEST_F(SettingsDesktopTest, TheClipboardHoldsTheConnectionInstructions) {
    REQUIRE_RELAY();
    relay();
    navigation.setRoute({SettingsDestination::remoteToolPairing});
    HUDSettingsRootView* root = present();
    auto* connectPage = qobject_cast<ConnectAIToolPage*>(root->settingsView()->page());
    ASSERT_TRUE(connectPage);
    QTest::mouseClick(connectPage->createButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return shownText(connectPage->pairingCode()) == "TOOL-1"; }));
    settle(50);
    QTest::mouseClick(connectPage->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return connectPage->copyButton()->text() == "Instructions Copied"; }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), *RemoteToolSetupPrompt::text("TOOL-1"));
}

TEST_F(SettingsDesktopTest, DraggingAToolRowStoresTheNewOrder) {
    navigation.setRoute({SettingsDestination::aiTools});
    HUDSettingsRootView* root = present();
    auto* aiTools = qobject_cast<AIToolsPage*>(root->settingsView()->page());
    ASSERT_TRUE(aiTools);
    settle(100);
    const QList<LocalToolRow*> rows = aiTools->localRows();
    ASSERT_EQ(rows.size(), 4);
    LocalToolRow* chatGPT = rows[0];
    LocalToolRow* cursor = rows[2];
    ASSERT_EQ(cursor->toolID(), AIToolID::cursor());
    QWidget* top = root->window();
    const QPoint start = chatGPT->mapTo(top, QPoint(chatGPT->width() / 2, chatGPT->height() / 2));
    const QPoint onCursor = cursor->mapTo(top, QPoint(cursor->width() / 2, cursor->height() / 2));

    QTest::mousePress(top, Qt::LeftButton, {}, start);
    QTest::mouseMove(top, start + QPoint(0, 12));
    settle();
    ASSERT_TRUE(root->settingsView()->state().draggedTool) << "the drag began";
    EXPECT_TRUE(chatGPT->isDimmed());
    QTest::mouseMove(top, onCursor);
    settle();
    EXPECT_EQ(settings->toolOrder(),
              (QList<AIToolID>{AIToolID::claude(), AIToolID::gemini(), AIToolID::cursor(),
                               AIToolID::chatGPT(), AIToolID::grok()}))
        << "the order changes live as the pointer enters a row";
    QTest::mouseRelease(top, Qt::LeftButton, {}, onCursor);
    settle();
    EXPECT_FALSE(root->settingsView()->state().draggedTool);
    EXPECT_FALSE(chatGPT->isDimmed());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // Stored, so a new settings store reads it back.
    HUDSettings reread(defaults);
    EXPECT_EQ(reread.toolOrder().value(3), AIToolID::chatGPT());
}
