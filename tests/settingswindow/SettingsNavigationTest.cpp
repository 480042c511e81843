#include "SettingsFixture.h"

#include "core/settingspages/SettingsText.h"
#include "support/HangGuard.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/settings/AIToolsPage.h"
#include "ui/settings/FeedbackPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/IPhoneSyncPage.h"
#include "ui/settings/SoftwareUpdateRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

using namespace tallix;
using namespace tallix::test;

namespace {

class SettingsNavigationTest : public SettingsFixture {};

QPushButton* buttonTitled(QWidget* root, const QString& title) {
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

QAbstractButton* linkTitled(QWidget* root, const QString& title) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->text() == title && !qobject_cast<QPushButton*>(button))
            return button;
    return nullptr;
}

UpdateManifest manifest(const QString& version) {
    UpdateManifest m;
    m.version = version;
    m.build = 9;
    return m;
}

} // namespace

TEST_F(SettingsNavigationTest, TheRouteChoosesThePageAndBackPopsOneDestination) {
    HUDSettingsView* view = makeView();
    ASSERT_TRUE(page<GeneralSettingsPage>(view));
    EXPECT_FALSE(view->backButton()->isVisible()) << "the root page has no header";

    // The root page's links push their destinations.
    linkTitled(view, "AI Tools")->click();
    ASSERT_TRUE(page<AIToolsPage>(view));
    EXPECT_EQ(navigation.route(), QList<SettingsDestination>{SettingsDestination::aiTools});
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_EQ(view->titleLabel()->text(), "AI Tools");
    EXPECT_EQ(view->backButton()->accessibleName(), "Back");

    // The same destination may appear twice; each Back removes one.
    navigation.push(SettingsDestination::feedback);
    navigation.push(SettingsDestination::feedback);
    ASSERT_TRUE(page<FeedbackPage>(view));
    EXPECT_EQ(view->titleLabel()->text(), "Send Feedback");
    view->backButton()->click();
    ASSERT_TRUE(page<FeedbackPage>(view));
    EXPECT_EQ(navigation.route().size(), 2);
    view->backButton()->click();
    ASSERT_TRUE(page<AIToolsPage>(view));
    view->backButton()->click();
    ASSERT_TRUE(page<GeneralSettingsPage>(view));
    view->goBack();
    EXPECT_TRUE(navigation.route().isEmpty()) << "Back on the root page does nothing";

    // Opening the settings from elsewhere empties the route: the root page shows.
    navigation.setRoute({SettingsDestination::aiTools, SettingsDestination::iPhoneSync});
    ASSERT_TRUE(page<IPhoneSyncPage>(view));
    EXPECT_EQ(view->titleLabel()->text(), "iPhone & Apple Watch Sync");
    navigation.setRoute({});
    EXPECT_TRUE(page<GeneralSettingsPage>(view));
}

TEST_F(SettingsNavigationTest, BothHostsFollowTheOneRoute) {
    HUDSettingsView* pane = makeView();
    auto window = std::make_unique<HUDSettingsRootView>(context(HUDSettingsLayout::window));
    window->show();
    settle();
    navigation.push(SettingsDestination::feedback);
    EXPECT_TRUE(page<FeedbackPage>(pane));
    EXPECT_TRUE(page<FeedbackPage>(window->settingsView()));
    // The page layout is at most 780 wide; the window is 520 wide.
    EXPECT_EQ(pane->maximumWidth(), 780);
    EXPECT_EQ(window->width(), 520);
}

TEST_F(SettingsNavigationTest, KeyboardFocusStaysInTheSettingsAcrossPages) {
    HUDSettingsView* view = makeView();
    QWidget* window = view->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, tallix::test::hangGuardMs));
    QAbstractButton* link = linkTitled(view, "AI Tools");
    link->setFocus();
    link->click();
    settle();
    ASSERT_TRUE(page<AIToolsPage>(view));
    EXPECT_EQ(QApplication::focusWidget(), view->titleLabel()) << "the sub-page's title takes the focus";

    view->backButton()->setFocus();
    view->backButton()->click();
    settle();
    ASSERT_TRUE(page<GeneralSettingsPage>(view));
    EXPECT_TRUE(view == QApplication::focusWidget() || view->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(SettingsNavigationTest, ThePaneFillsTheWidthUpTo780Centred) {
    HUDSettingsView* pane = makeView();
    QWidget* host = pane->parentWidget();
    // A wide pane: the form is 780 wide, in the middle, from the top.
    host->resize(1000, 700);
    settle();
    EXPECT_EQ(pane->geometry(), QRect(110, 0, 780, 700));
    // A narrower one: the form takes all of it.
    host->resize(600, 700);
    settle();
    EXPECT_EQ(pane->geometry(), QRect(0, 0, 600, 700));
}

TEST_F(SettingsNavigationTest, GeneralControlsWriteTheirStores) {
    settings->setOpacity(0.125);
    settings->setScale(1.0);
    HUDSettingsView* view = makeView();
    auto* general = page<GeneralSettingsPage>(view);
    ASSERT_TRUE(general);
    EXPECT_EQ(general->opacityText()->text(), "13%");
    EXPECT_EQ(general->opacitySlider()->accessibleDescription(), "13%");
    EXPECT_EQ(general->scaleText()->text(), "1.0×");

    general->opacitySlider()->setValue(850);
    EXPECT_DOUBLE_EQ(settings->opacity(), 0.85);
    general->scaleSlider()->setValue(general->scaleSlider()->maximum());
    EXPECT_DOUBLE_EQ(settings->scale(), 2.5);
    settle();
    EXPECT_EQ(general->opacityText()->text(), "85%");
    EXPECT_EQ(general->scaleText()->text(), "2.5×");

    QComboBox* picker = general->alertIntervalPicker();
    EXPECT_EQ(picker->currentText(), QString::number(settings->usageAlertIntervalPercent()) + "%");
    const int twenty = picker->findText("20%");
    picker->setCurrentIndex(twenty);
    emit picker->activated(twenty);
    EXPECT_EQ(settings->usageAlertIntervalPercent(), 20);

    general->magnetToggle()->setChecked(!settings->magnetEnabled());
    EXPECT_EQ(settings->magnetEnabled(), general->magnetToggle()->isChecked());
    general->resetCreditsToggle()->setChecked(!settings->showsResetCredits());
    EXPECT_EQ(settings->showsResetCredits(), general->resetCreditsToggle()->isChecked());

    // A stored change redraws the controls.
    settings->setOpacity(0.5);
    settle();
    EXPECT_EQ(general->opacitySlider()->value(), 500);

    buttonTitled(view, "Read Everything Again")->click();
    buttonTitled(view, "Add Folder…")->click();
    buttonTitled(view, "About Tallix")->click();
    buttonTitled(view, "What’s New")->click();
    buttonTitled(view, "Quit Tallix")->click();
    EXPECT_EQ(workspaceRefreshes, 1);
    EXPECT_EQ(folderRequests, 1);
    EXPECT_EQ(openedURLs, QList<QUrl>{SettingsText::websiteURL()});
    EXPECT_EQ(SettingsText::websiteURL().path(), "/project/tallix/");
    EXPECT_EQ(whatsNewRequests, 1);
    EXPECT_EQ(quitRequests, 1);
    EXPECT_FALSE(buttonTitled(view, "Open Login Items")) << "autostart needs no approval";
}

TEST_F(SettingsNavigationTest, ALinkNothingOpensSaysSoWithItsAddress) {
    HUDSettingsView* view = makeView();
    auto* general = page<GeneralSettingsPage>(view);
    ASSERT_TRUE(general);
    auto* note = general->findChild<QLabel*>(QStringLiteral("linkOpenNote"));
    ASSERT_TRUE(note);
    buttonTitled(view, "About Tallix")->click();
    settle();
    EXPECT_FALSE(note->isVisible()) << "opened: nothing to say";

    urlsOpen = false;
    buttonTitled(view, "About Tallix")->click();
    settle();
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Tallix couldn't open a web browser. The address is " +
                                SettingsText::websiteURL().toDisplayString() + ".");
    EXPECT_EQ(note->textFormat(), Qt::PlainText);

    // A new try hides what the last one said until it fails too.
    urlsOpen = true;
    buttonTitled(view, "About Tallix")->click();
    settle();
    EXPECT_FALSE(note->isVisible());
}

TEST_F(SettingsNavigationTest, TheLoginItemShowsItsFailure) {
    HUDSettingsView* view = makeView();
    auto* general = page<GeneralSettingsPage>(view);
    ASSERT_TRUE(general);
    EXPECT_FALSE(shownText(general->loginMessage())) << "no message without an error";

    general->launchAtLoginToggle()->setChecked(false);
    EXPECT_FALSE(launchAtLogin->isEnabled());
    loginService->failure = "The autostart folder cannot be written.";
    general->launchAtLoginToggle()->setChecked(true);
    settle();
    ASSERT_TRUE(launchAtLogin->errorMessage());
    EXPECT_EQ(shownText(general->loginMessage()), *launchAtLogin->errorMessage());
    EXPECT_FALSE(launchAtLogin->isEnabled());
    EXPECT_FALSE(general->launchAtLoginToggle()->isChecked()) << "the toggle follows the controller";
}

TEST_F(SettingsNavigationTest, ShowingTheRootPageChecksForUpdatesEachTime) {
    int checks = 0;
    QObject::connect(updateController.get(), &UpdateController::statusChanged, updateController.get(), [&] {
        if (updateController->status().kind == UpdateStatus::Kind::checking)
            ++checks;
    });
    HUDSettingsView* view = makeView();
    settle();
    EXPECT_EQ(checks, 1);
    navigation.push(SettingsDestination::aiTools);
    settle();
    EXPECT_EQ(checks, 1) << "a sub-page does not check";
    view->goBack();
    settle();
    EXPECT_EQ(checks, 2) << "returning to the root page checks again";
}

TEST_F(SettingsNavigationTest, ABuildThatCannotUpdateSaysSoAndChecksNothing) {
    updateController->start(); // not a packaged app
    ASSERT_EQ(updateController->status().kind, UpdateStatus::Kind::unavailableInDevelopment);
    int checks = 0;
    QObject::connect(updateController.get(), &UpdateController::statusChanged, updateController.get(), [&] {
        if (updateController->status().kind == UpdateStatus::Kind::checking)
            ++checks;
    });
    makeView();
    settle();
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(updateController->status().kind, UpdateStatus::Kind::unavailableInDevelopment);
    EXPECT_EQ(updateController->status().text(), "Software updates require the packaged app");
}

TEST_F(SettingsNavigationTest, TheUpdateRowFollowsTheStatus) {
    struct Case {
        UpdateStatus status;
        bool progress, enabled, dot, red;
        QString accessibility;
    };
    const Case cases[] = {
        {UpdateStatus::available(manifest("2.0")), false, true, true, false, "New version available"},
        {UpdateStatus::downloading(manifest("2.0")), true, false, false, false, "Downloading update…"},
        {UpdateStatus::preparing(manifest("2.0")), true, false, false, false,
         "Verifying and preparing update…"},
        {UpdateStatus::failed("Offline."), false, true, false, true, "Offline."},
        {UpdateStatus::idle(), false, true, false, false, "Tallix checks automatically"},
        {UpdateStatus::checking(), true, false, false, false, "Checking for updates…"},
        {UpdateStatus::upToDate(), false, true, false, false, "You’re up to date!"},
        {UpdateStatus::unavailableInDevelopment(), false, false, false, false,
         "Software updates require the packaged app"},
    };
    int presses = 0;
    SoftwareUpdateRow row([&] { ++presses; }, nullptr, clock);
    row.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.text().toStdString());
        row.display(c.status, "1.4 (42)");
        EXPECT_EQ(row.versionLabel()->text(), "Current version 1.4 (42)");
        EXPECT_EQ(row.statusLabel()->text(), c.status.text());
        EXPECT_EQ(row.spinner()->isVisible(), c.progress);
        EXPECT_EQ(row.button()->text(), c.status.primaryButtonTitle());
        EXPECT_EQ(row.button()->isEnabled(), c.enabled);
        EXPECT_EQ(row.dot()->isVisible(), c.dot);
        EXPECT_EQ(row.button()->accessibleDescription(), c.accessibility);
        EXPECT_EQ(row.statusLabel()->palette().color(QPalette::WindowText) ==
                      SettingsStyle::colour(SettingsStyle::Tint::red),
                  c.red);
    }
}
