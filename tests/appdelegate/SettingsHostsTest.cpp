#include "DelegateFixture.h"

#include "core/branches/AddedFolders.h"
#include "core/settings/SettingsFile.h"
#include "core/settings/SettingsNavigation.h"
#include "support/Mounts.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/HUDSettingsRootView.h"
#include "ui/settings/HUDSettingsView.h"
#include "ui/settings/LegacyHUDSettingsRootView.h"
#include "ui/settings/SettingsSaveNotice.h"
#include "ui/settings/SettingsWindowController.h"

#include <QMainWindow>
#include <QPushButton>

#include <cstring>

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

// Add Folder on a full disk: the folder is read for the run, and the settings page says it could
// not be saved, as it does for its own settings, until a save works again and writes it.
TEST_F(DelegateTest, AnAddedFolderThatCouldNotBeSavedIsSaidOnItsPage) {
    const QString disk = dir.filePath(QStringLiteral("config"));
    const SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    const QString file = disk + QStringLiteral("/Tallix.conf");
    defaults = SettingsFile::open(file);
    AppDelegate& d = launch();
    d.compositing()->setCompositing(true);
    d.showSettings();
    ASSERT_TRUE(d.branchesWindowController());
    auto* general = d.branchesWindowController()->window()->findChild<GeneralSettingsPage*>();
    ASSERT_TRUE(general);
    QPushButton* addFolder = nullptr;
    for (QPushButton* button : general->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Add Folder…"))
            addFolder = button;
    ASSERT_TRUE(addFolder);
    ASSERT_TRUE(fillUp(disk + QStringLiteral("/filler")));

    chosenFolder = dir.filePath(QStringLiteral("repo"));
    addFolder->click();
    EXPECT_EQ(AddedFolders::read(*defaults), QStringList{dir.filePath(QStringLiteral("repo"))});
    EXPECT_EQ(scanLog->lastAddedFolders, QStringList{dir.filePath(QStringLiteral("repo"))});
    const QString unsaved = QStringLiteral("Tallix couldn't save this setting: %1.")
                                .arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(d.settings()->saveFailure(), unsaved);
    EXPECT_TRUE(general->saveNotice()->isVisibleTo(general));
    EXPECT_EQ(general->saveNotice()->text(), unsaved);

    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/filler")));
    d.settings()->setScale(1.5);
    EXPECT_FALSE(general->saveNotice()->isVisibleTo(general));
    EXPECT_EQ(AddedFolders::read(QSettings(file, QSettings::IniFormat)),
              QStringList{dir.filePath(QStringLiteral("repo"))});
}
