#include "DelegateFixture.h"

#include "core/settings/SettingsNavigation.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/settings/HUDSettingsRootView.h"
#include "ui/settings/HUDSettingsView.h"
#include "ui/settings/LegacyHUDSettingsRootView.h"
#include "ui/settings/SettingsWindowController.h"

#include <QMainWindow>
#include <QPushButton>

using namespace tallix;
using namespace tallix::test;

TEST_F(DelegateTest, SettingsOpenInTheMainWindowOrBesideTheSimpleRail) {
    AppDelegate& d = launch();
    ASSERT_TRUE(d.compositing());

    // With a compositor: the main window's Settings pane, on the first page.
    d.compositing()->setCompositing(true);
    d.settingsNavigation()->push(SettingsDestination::aiTools);
    d.showSettings();
    ASSERT_TRUE(d.branchesWindowController());
    auto* pane = d.branchesWindowController()->window()->findChild<HUDSettingsRootView*>();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->dependencies().layout, HUDSettingsLayout::page);
    EXPECT_TRUE(d.settingsNavigation()->route().isEmpty());
    EXPECT_FALSE(d.settingsWindowController());

    // Its What's New and Quit are the delegate's.
    QPushButton* whatsNew = nullptr;
    for (QPushButton* button : pane->findChildren<QPushButton*>())
        if (button->text() == "What’s New")
            whatsNew = button;
    ASSERT_TRUE(whatsNew);
    whatsNew->click();
    EXPECT_TRUE(d.whatsNewWindowController());

    // Without one: the one-page settings in a window of their own, made once.
    d.compositing()->setCompositing(false);
    d.showSettings();
    SettingsWindowController* window = d.settingsWindowController();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->form(), SettingsWindowController::Form::onePage);
    ASSERT_TRUE(window->onePage());
    EXPECT_TRUE(window->window()->isVisible());
    EXPECT_EQ(window->window()->size(), LegacyHUDSettingsRootView::frameSize);
    d.showSettings();
    EXPECT_EQ(d.settingsWindowController(), window);
}
