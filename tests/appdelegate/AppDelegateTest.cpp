// The application delegate in-process: its wiring, the windows it opens, its menu
// commands, notification routing, workspace actions and the quit protocol.
#include "DelegateFixture.h"

#include "app/AppMenus.h"
#include "app/CodexAttentionMonitor.h"
#include "core/agents/CodexAgentStore.h"
#include "core/appearance/AppearanceSource.h"
#include "core/branches/AddedFolders.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/files/FileLock.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/relay/RelaySyncController.h"
#include "core/settings/HUDSettings.h"
#include "core/settings/SettingsNavigation.h"
#include "core/update/UpdateController.h"
#include "core/usage/AppNotificationCategories.h"
#include "core/usage/UsageState.h"
#include "core/usage/UsageStore.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hud/MagnetController.h"
#include "ui/hud/ScreenInfo.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/update/WhatsNewWindowController.h"

#include "support/DrawnLines.h"
#include "support/HangGuard.h"
#include "support/LockHolder.h"

#include <QAction>
#include <QApplication>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTest>

#include <unistd.h>

using namespace std::chrono_literals;

namespace tallix::test {
namespace {

QAction* action(const AppDelegate& d, const QString& title, const QString& shortcut = {}) {
    for (QAction* a : d.menus()->actions()) {
        if (a->text() == title && (shortcut.isEmpty() || a->shortcut() == QKeySequence(shortcut)))
            return a;
    }
    return nullptr;
}

// The section the main window's navigation model went to; none without a main window.
std::optional<OverviewSection> mainSection(const AppDelegate& d) {
    if (!d.branchesWindowController())
        return std::nullopt;
    return d.branchesWindowController()->presentation()->selectedSection();
}

// The paperweight the main window was last asked to bring forward.
std::optional<PaperweightID> frontRequest(const AppDelegate& d) {
    const auto& request = d.branchesWindowController()->presentation()->request();
    return request ? std::optional(request->front) : std::nullopt;
}

TEST_F(DelegateTest, WithoutCodexTheOtherSourcesRunAndTheAppKeepsRunning) {
    AppDelegate& d = launch();
    EXPECT_FALSE(d.hasCodex());
    // Codex fails as not installed; the local tool answers without limits, so the rail says so.
    ASSERT_TRUE(spinUntil([&] { return d.store()->state().kind() != UsageState::Kind::connecting; }));
    EXPECT_EQ(d.store()->state().kind(), UsageState::Kind::empty);
    EXPECT_EQ(railText(d), "No Data\nNo usage data was found.");
    EXPECT_EQ(tool->refreshCount, 1);
    // The agent store polls the Codex source, which has no tasks.
    ASSERT_TRUE(
        spinUntil([&] { return d.agentStore()->aggregatesByTool().count(AIToolID::chatGPT()) == 1; }));
    EXPECT_EQ(d.agentStore()->phase(AIToolID::chatGPT()), CodexAgentPhase::idle);
    EXPECT_EQ(d.relaySync()->sessionStatuses().at(AIToolID::chatGPT()), CodexAgentPhase::idle);
    EXPECT_EQ(terminations, 0);
}

TEST_F(DelegateTest, WithoutAnySourceTheRailAsksToSignIn) {
    auto d = dependencies();
    d.makeLocalToolProviders = {};
    AppDelegate& app = launch({QStringLiteral("--background")}, d);
    ASSERT_TRUE(spinUntil([&] { return app.store()->state().kind() == UsageState::Kind::unavailable; }));
    EXPECT_EQ(railText(app), "Offline\n" + UsageState::signInMessage());
}

TEST_F(DelegateTest, LaunchWiresNotificationsRelayAndPanel) {
    AppDelegate& d = launch();
    QStringList categories;
    for (const DesktopNotificationCategory& category : notifications->categories)
        categories << category.identifier;
    categories.sort();
    EXPECT_EQ(categories, QStringList({"TALLYRIG_LIMIT", "TALLYRIG_UPDATE"}));
    ASSERT_NE(d.panel(), nullptr);
    EXPECT_TRUE(d.panel()->isVisible());
    EXPECT_EQ(d.magnet()->panel(), d.panel());
    EXPECT_TRUE(d.relaySync()->isStarted());
    EXPECT_TRUE(d.liveWork()->isRunning());
    ASSERT_NE(d.attentionMonitor(), nullptr);
    EXPECT_TRUE(d.attentionMonitor()->isWatching());
    EXPECT_EQ(attention->starts, 1);
    // "--background" opens no window.
    EXPECT_EQ(d.branchesWindowController(), nullptr);
    EXPECT_EQ(d.whatsNewWindowController(), nullptr);
}

TEST_F(DelegateTest, SnapshotChangesReachTheRelayInTheUsersOrderAndSettingsChangesResendThem) {
    AppDelegate& d = launch();
    QuotaSnapshot a;
    a.id = "a";
    a.toolID = AIToolID::claude();
    QuotaSnapshot b;
    b.id = "b";
    b.toolID = AIToolID::chatGPT();
    d.settings()->setToolOrder({AIToolID::chatGPT(), AIToolID::claude()});
    d.store()->onSnapshotsChanged({a, b});
    ASSERT_EQ(d.relaySync()->latestSnapshots().size(), 2);
    EXPECT_EQ(d.relaySync()->latestSnapshots()[0].id, "b");

    // The store shows no snapshots; a settings change re-sends what it shows.
    d.settings()->setHiddenToolIDs({AIToolID::claude()});
    ASSERT_TRUE(spinUntil([&] { return d.relaySync()->latestSnapshots().isEmpty(); }));
}

struct LaunchCase {
    const char* name;
    QStringList arguments;
    std::optional<OverviewSection> mainWindow; // none: no main window
    std::optional<PaperweightID> front;
    bool whatsNew;
};

void PrintTo(const LaunchCase& c, std::ostream* os) {
    *os << c.name;
}

class LaunchWindowTest : public DelegateTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchWindowTest, OpensWhatTheFlagsAskFor) {
    const LaunchCase& c = GetParam();
    AppDelegate& d = launch(c.arguments);
    EXPECT_EQ(mainSection(d), c.mainWindow);
    if (c.mainWindow) {
        EXPECT_EQ(frontRequest(d), c.front);
        EXPECT_TRUE(d.branchesWindowController()->window()->isVisible());
        EXPECT_EQ(d.branchesWindowController()->window()->objectName(), "Tallix.branches");
    }
    EXPECT_EQ(d.whatsNewWindowController() != nullptr, c.whatsNew);
    if (c.whatsNew)
        EXPECT_TRUE(d.whatsNewWindowController()->window()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Flags, LaunchWindowTest,
    ::testing::Values(
        LaunchCase{"Plain", {}, OverviewSection::overview, std::nullopt, false},
        LaunchCase{"Background", {"--background"}, std::nullopt, std::nullopt, false},
        LaunchCase{"ShowMainWinsOverBackground",
                   {"--background", "--show-main"},
                   OverviewSection::overview,
                   std::nullopt,
                   false},
        LaunchCase{"BranchesBeforeCleanup",
                   {"--show-cleanup", "--show-branches"},
                   OverviewSection::branches,
                   std::nullopt,
                   false},
        // The storage paperweight, in the resources section.
        LaunchCase{"Cleanup", {"--show-cleanup"}, OverviewSection::resources, PaperweightID::storage, false},
        LaunchCase{"WhatsNewInTheBackground",
                   {"--background", "--show-whats-new"},
                   std::nullopt,
                   std::nullopt,
                   true}),
    [](const ::testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

TEST_F(DelegateTest, AReopenOpensWhatItsFlagsAskForAndReusesTheMainWindow) {
    AppDelegate& d = launch();
    d.reopen(LaunchOptions::parse({"--background"}));
    EXPECT_EQ(d.branchesWindowController(), nullptr);
    d.reopen(LaunchOptions::parse({"--show-main"}));
    BranchesWindowController* first = d.branchesWindowController();
    ASSERT_NE(first, nullptr);
    d.reopen(LaunchOptions::parse({"--show-branches", "--show-whats-new"}));
    EXPECT_EQ(d.branchesWindowController(), first);
    EXPECT_EQ(mainSection(d), OverviewSection::branches);
    EXPECT_NE(d.whatsNewWindowController(), nullptr);

    // Closing the window drops its controller; the next request builds a new one.
    first->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(d.branchesWindowController(), nullptr);
    d.reopen(LaunchOptions{});
    EXPECT_NE(d.branchesWindowController(), nullptr);
    EXPECT_EQ(mainSection(d), OverviewSection::overview);
}

struct CommandCase {
    const char* name;
    QString title;
    QString shortcut;
    OverviewSection section;
    std::optional<PaperweightID> paperweight;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

TEST(AppMenusTest, TheTrayIconWaitsForATrayThatIsNotThereYet) {
    // Started at login, Tallix may come up before the desktop's panel and its tray.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the test display has no tray";
    const QIcon appIcon(QStringLiteral(":/tallix.png"));
    ASSERT_FALSE(appIcon.isNull());
    QGuiApplication::setWindowIcon(appIcon);
    int refreshes = 0;
    AppMenus menus(AppMenus::Commands{.refresh = [&] { ++refreshes; }});
    EXPECT_FALSE(menus.showTrayIcon());
    QSystemTrayIcon* icon = menus.trayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_EQ(icon->contextMenu(), menus.trayMenu());
    // The application's icon, and entries without the main window's shortcuts that still work.
    EXPECT_EQ(icon->icon().cacheKey(), appIcon.cacheKey());
    QGuiApplication::setWindowIcon(QIcon());
    QStringList titles;
    for (QAction* entry : menus.trayMenu()->actions()) {
        if (entry->isSeparator())
            continue;
        titles << entry->text();
        EXPECT_TRUE(entry->shortcut().isEmpty()) << entry->text().toStdString();
        if (entry->text() == QStringLiteral("Refresh"))
            entry->trigger();
    }
    EXPECT_EQ(titles, QStringList({"Open Tallix", "Refresh", "Branches and Worktrees…", "Memory…", "Storage…",
                                   "Settings…", "What’s New in Tallix", "Quit Tallix"}));
    EXPECT_EQ(refreshes, 1);
    menus.showTrayIcon();
    EXPECT_EQ(menus.trayIcon(), icon) << "one icon";
}

class MenuCommandTest : public DelegateTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(MenuCommandTest, OpensItsPageOfTheOneMainWindow) {
    const CommandCase& c = GetParam();
    AppDelegate& d = launch();
    d.settingsNavigation()->push(SettingsDestination::feedback);
    QAction* command = action(d, c.title, c.shortcut);
    ASSERT_NE(command, nullptr);
    command->trigger();
    ASSERT_NE(d.branchesWindowController(), nullptr);
    EXPECT_EQ(mainSection(d), c.section);
    EXPECT_EQ(frontRequest(d), c.paperweight);
    if (c.section == OverviewSection::settings)
        EXPECT_TRUE(d.settingsNavigation()->route().isEmpty());
    BranchesWindowController* first = d.branchesWindowController();
    command->trigger();
    EXPECT_EQ(d.branchesWindowController(), first);
    // The window carries the menu bar with every command.
    const QMenuBar* bar = first->window()->menuBar();
    QStringList menus;
    for (QAction* menu : bar->actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({"Tallix", "File", "View"}));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MenuCommandTest,
    ::testing::Values(
        CommandCase{"OpenTallix", "Open Tallix", "Ctrl+0", OverviewSection::overview, std::nullopt},
        CommandCase{"NewWindow", "Open Tallix", "Ctrl+N", OverviewSection::overview, std::nullopt},
        CommandCase{"Settings", "Settings…", "Ctrl+,", OverviewSection::settings, std::nullopt},
        CommandCase{"Branches", "Branches and Worktrees…", "Ctrl+1", OverviewSection::branches, std::nullopt},
        CommandCase{"Memory", "Memory…", "Ctrl+2", OverviewSection::resources, PaperweightID::memory},
        CommandCase{"Storage", "Storage…", "Ctrl+3", OverviewSection::resources, PaperweightID::storage}),
    [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// The menu bar's menus at the desktop's font (0: the default): each entry's title and its
// shortcut are drawn whole, and apart by at least an em of the menu's font, so "Open Tallix"
// and "Ctrl+N" never read as one phrase.
class MenuFontTest : public DelegateTest, public ::testing::WithParamInterface<double> {
  protected:
    void SetUp() override {
        if (GetParam() > 0) {
            QFont larger = m_font;
            larger.setPointSizeF(GetParam());
            QApplication::setFont(larger);
        }
    }
    void TearDown() override {
        DelegateTest::TearDown();
        QApplication::setFont(m_font);
    }

  private:
    QFont m_font = QApplication::font();
};

TEST_P(MenuFontTest, EachTitleStandsApartFromItsShortcut) {
    AppDelegate& d = launch();
    action(d, "Open Tallix", "Ctrl+N")->trigger();
    QMainWindow* window = d.branchesWindowController()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, tallix::test::hangGuardMs));
    QMenuBar* bar = window->menuBar();
    for (QAction* title : bar->actions()) {
        SCOPED_TRACE(title->text().toStdString());
        QMenu* menu = title->menu();
        // Opened as the user does, from its title.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }));
        const double em = QFontMetricsF(menu->font()).horizontalAdvance(QLatin1Char('M'));
        const QList<DrawnLine> lines = drawnLines(menu);
        for (const QAction* entry : menu->actions()) {
            if (entry->isSeparator() || entry->shortcut().isEmpty())
                continue;
            const QString shortcut = entry->shortcut().toString(QKeySequence::NativeText);
            const auto drawn = [&](const QString& text) {
                return std::find_if(lines.begin(), lines.end(),
                                    [&](const DrawnLine& l) { return l.text == text; });
            };
            const auto words = drawn(entry->text()), keys = drawn(shortcut);
            ASSERT_NE(words, lines.end()) << entry->text().toStdString() << " not drawn whole";
            ASSERT_NE(keys, lines.end()) << shortcut.toStdString() << " not drawn";
            EXPECT_TRUE(words->whole() && keys->whole());
            EXPECT_GE(keys->line.left() - words->line.right(), em)
                << entry->text().toStdString() << " runs into " << shortcut.toStdString();
        }
        QTest::keyClick(menu, Qt::Key_Escape);
        ASSERT_TRUE(spinUntil([&] { return !menu->isVisible(); }));
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultTwelveAndFourteenPoints, MenuFontTest, ::testing::Values(0.0, 12.0, 14.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return info.param > 0 ? std::to_string(int(info.param)) + "Points"
                                                   : std::string("DefaultFont");
                         });

TEST_F(DelegateTest, RefreshCommandRefreshesOnceWhileARefreshRuns) {
    tool->delay = 10s;
    AppDelegate& d = launch();
    // The launch refresh is under way; let it finish first.
    clock->advance(10s);
    ASSERT_TRUE(spinUntil([&] { return d.store()->state().kind() != UsageState::Kind::connecting; }));
    const int before = tool->refreshCount;

    QAction* refresh = action(d, "Refresh", "Ctrl+R");
    ASSERT_NE(refresh, nullptr);
    refresh->trigger();
    EXPECT_TRUE(d.isManualRefreshRunning());
    refresh->trigger();
    ASSERT_TRUE(spinUntil([&] { return tool->refreshCount == before + 1; }));
    clock->advance(10s);
    ASSERT_TRUE(spinUntil([&] { return !d.isManualRefreshRunning(); }));
    EXPECT_EQ(tool->refreshCount, before + 1);
}

TEST_F(DelegateTest, WhatsNewAndQuitCommands) {
    AppDelegate& d = launch();
    action(d, "What’s New in Tallix")->trigger();
    ASSERT_NE(d.whatsNewWindowController(), nullptr);
    EXPECT_TRUE(d.whatsNewWindowController()->window()->isVisible());
    EXPECT_EQ(d.whatsNewWindowController()->window()->objectName(), "Tallix.whatsNew");
    EXPECT_EQ(d.whatsNewWindowController()->window()->windowTitle(), "What’s New in Tallix");

    action(d, "Quit Tallix", "Ctrl+Q")->trigger();
    EXPECT_TRUE(d.isTerminationPending());
    ASSERT_TRUE(spinUntil([&] { return terminations == 1; }));
}

struct RouteCase {
    const char* name;
    QString category;
    QString action;
    bool showsPanel;
    bool showsWhatsNew;
};

void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class NotificationRouteTest : public DelegateTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(NotificationRouteTest, AClickGoesWhereItsCategorySays) {
    const RouteCase& c = GetParam();
    AppDelegate& d = launch();
    d.panel()->hide();
    emit notifications->activated(c.category, c.action);
    EXPECT_EQ(d.panel()->isVisible(), c.showsPanel);
    EXPECT_EQ(d.whatsNewWindowController() != nullptr, c.showsWhatsNew);
    EXPECT_EQ(d.branchesWindowController(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Clicks, NotificationRouteTest,
    ::testing::Values(RouteCase{"LimitBody", "TALLYRIG_LIMIT", "default", true, false},
                      RouteCase{"ViewLimits", "TALLYRIG_LIMIT", "TALLYRIG_OPEN_LIMITS", true, false},
                      RouteCase{"UpdateBody", "TALLYRIG_UPDATE", "default", false, true},
                      RouteCase{"UnknownAction", "TALLYRIG_LIMIT", "dismiss", false, false},
                      RouteCase{"UnknownCategory", "OTHER", "default", false, false}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

TEST_F(DelegateTest, AddingAFolderStoresItOnceAndRescansTheWorkspace) {
    scanTime = 1s;
    AppDelegate& d = launch();
    chosenFolder = dir.filePath("work/../repo");
    d.addWorkspaceFolder();
    EXPECT_EQ(AddedFolders::read(*defaults), QStringList{dir.filePath("repo")});
    EXPECT_TRUE(d.isWorkspaceRefreshRunning());
    EXPECT_EQ(scanLog->lastAddedFolders, QStringList{dir.filePath("repo")});

    // A second refresh while one runs starts nothing.
    d.refreshWorkspace();
    EXPECT_EQ(scanLog->scanners, 1);
    clock->advance(1s);
    ASSERT_TRUE(spinUntil([&] { return !d.isWorkspaceRefreshRunning(); }));
    EXPECT_EQ(scanLog->toolStorages, 1);
    EXPECT_EQ(scanLog->saves, 1);

    // The same folder again, and a cancelled choice: nothing is written or scanned.
    d.addWorkspaceFolder();
    chosenFolder.reset();
    d.addWorkspaceFolder();
    EXPECT_EQ(scanLog->scanners, 1);
    EXPECT_EQ(AddedFolders::read(*defaults), QStringList{dir.filePath("repo")});
}

TEST_F(DelegateTest, AFolderStoredAsALoneStringCountsAsAddedAlready) {
    AppDelegate& d = launch();
    defaults->setValue(AddedFolders::key, dir.filePath("repo"));
    chosenFolder = dir.filePath("repo");
    d.addWorkspaceFolder();
    EXPECT_EQ(scanLog->scanners, 0);
    EXPECT_EQ(defaults->value(AddedFolders::key).toString(), dir.filePath("repo"));
}

// What a Restore cut short left is settled at every start: by the window's scanner as it
// loads, else, at a login start that opens no window, by a scanner of its own once the first
// frames are up.
TEST_F(DelegateTest, AStartWithNoWindowSettlesTheDeletionLog) {
    AppDelegate::Dependencies withRecords = dependencies();
    withRecords.pendingRemovalsFile = dir.filePath(QStringLiteral("support/pending-removals.json"));
    launch({QStringLiteral("--background")}, withRecords);
    ASSERT_TRUE(spinUntil([&] { return scanLog->settles == 1; }));
    EXPECT_EQ(scanLog->scanners, 1);
    EXPECT_EQ(scanLog->saves, 0);
}

TEST_F(DelegateTest, OpeningTheMainWindowCancelsTheWorkspaceRefreshWhichStillSaves) {
    scanTime = 1h;
    AppDelegate& d = launch();
    d.refreshWorkspace();
    ASSERT_TRUE(d.isWorkspaceRefreshRunning());
    d.presentMainWindow();
    ASSERT_TRUE(spinUntil([&] { return !d.isWorkspaceRefreshRunning(); }));
    EXPECT_TRUE(scanLog->lastScanCancelled);
    // The cancelled refresh measured nothing; the window's opening measures once.
    EXPECT_EQ(scanLog->toolStorages, 1);
    EXPECT_EQ(scanLog->saves, 1);

    // With the main window, its store (over a scanner of its own) scans when it opens, takes
    // added folders and rescans; no short-lived scanner is made.
    EXPECT_EQ(scanLog->scanners, 2);
    EXPECT_EQ(scanLog->scans, 2);
    chosenFolder = dir.filePath("other");
    d.addWorkspaceFolder();
    d.refreshWorkspace();
    EXPECT_EQ(scanLog->scanners, 2);
    EXPECT_EQ(scanLog->scans, 4);
    EXPECT_EQ(scanLog->lastAddedFolders, QStringList{dir.filePath("other")});
    EXPECT_EQ(AddedFolders::read(*defaults), QStringList{dir.filePath("other")});
}

TEST_F(DelegateTest, TheAttentionMonitorAcknowledgesTheToolLookedAt) {
    AppDelegate& d = launch();
    ASSERT_NE(attention, nullptr);
    // Acknowledging publishes the tool's aggregate.
    emit attention->seen(QStringLiteral("/usr/bin/firefox"));
    EXPECT_EQ(d.agentStore()->aggregatesByTool().count(AIToolID::cursor()), 0u);
    emit attention->seen(QStringLiteral("/opt/Cursor/cursor"));
    EXPECT_EQ(d.agentStore()->aggregatesByTool().count(AIToolID::cursor()), 1u);
}

class CountingLaunchAtLogin final : public LaunchAtLoginServicing {
  public:
    LaunchAtLoginStatus status() const override { return LaunchAtLoginStatus::notRegistered; }
    void registerApp() override { ++registrations; }
    void unregisterApp() override {}
    int registrations = 0;
};

TEST_F(DelegateTest, OnlyAPackagedTallixTurnsOpeningAtLoginOnByItself) {
    for (const bool packaged : {false, true}) {
        defaults->clear();
        auto service = std::make_shared<CountingLaunchAtLogin>();
        AppDelegate::Dependencies d = dependencies();
        d.launchAtLoginService = service;
        d.isPackagedApp = [packaged] { return packaged; };
        launch({QStringLiteral("--background")}, std::move(d));
        EXPECT_EQ(service->registrations, packaged ? 1 : 0) << (packaged ? "packaged" : "development");
        delegate.reset();
    }
}

TEST_F(DelegateTest, AFreePanelOpensAtItsSavedPlaceWhateverSizeItsContentAsks) {
    const ScreenInfo screen = ScreenInfo::attached().value(0);
    const QPoint saved = screen.availableGeometry.topLeft() + QPoint(200, 450);
    for (int start = 0; start < 3; ++start) {
        if (start == 0) {
            HUDSettings settings(defaults);
            settings.setPosition(QPointF(saved), std::nullopt, screen.key);
        }
        AppDelegate& d = launch();
        QCoreApplication::processEvents();
        // The saved place is the bottom-left corner, which the rail grows upward from.
        EXPECT_EQ(QPoint(d.panel()->x(), maxY(d.panel()->geometry())), saved) << "start " << start;
        EXPECT_EQ(d.panel()->size(), d.panelContent()->size());
        // Rows arriving grow it from its bottom edge; that is not where the user left it.
        const QPoint bottom = d.panel()->geometry().bottomLeft();
        d.resizePanel(QSizeF(d.panel()->width(), d.panel()->height() + 100));
        QCoreApplication::processEvents();
        EXPECT_EQ(d.panel()->geometry().bottomLeft(), bottom);
        delegate.reset();
    }
}

struct ResizeCase {
    const char* name;
    QRect start;    // relative to the display's visible frame
    QSizeF request; // a negative height means "the visible height plus this"
    QRect expected; // relative to the visible frame; a negative height as in request
};

void PrintTo(const ResizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ResizePanelTest : public DelegateTest, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizePanelTest, AFreePanelGrowsFromItsBottomRightAndStaysInside) {
    const ResizeCase& c = GetParam();
    AppDelegate& d = launch();
    const QRect visible = ScreenInfo::attached().value(0).availableGeometry;
    ASSERT_GT(visible.height(), 400);
    d.panel()->setGeometry(c.start.translated(visible.topLeft()));
    QSizeF request = c.request;
    if (request.height() < 0)
        request.setHeight(visible.height() + request.height());
    QRect expected = c.expected;
    if (expected.height() < 0)
        expected.setHeight(visible.height() + expected.height());
    d.resizePanel(request);
    EXPECT_EQ(d.panel()->geometry(), expected.translated(visible.topLeft()));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizePanelTest,
    ::testing::Values(
        ResizeCase{"HalfAPixelIsNothing", {100, 200, 292, 260}, {292.5, 259.5}, {100, 200, 292, 260}},
        ResizeCase{"GrowsUpAndLeft", {100, 200, 292, 260}, {300, 400}, {92, 60, 300, 400}},
        ResizeCase{"PushedDownBelowTheTop", {100, 20, 292, 100}, {292, 300}, {100, 16, 292, 300}},
        ResizeCase{"KeptOffTheLeftEdge", {10, 200, 100, 100}, {292, 100}, {16, 200, 292, 100}},
        // Taller than the display allows: its bottom stays 16 pixels above the display's.
        ResizeCase{"TooTallSitsAboveTheBottom", {100, 200, 292, 260}, {292, -20}, {100, 4, 292, -20}}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

TEST_F(DelegateTest, ADockedPanelIsResizedByTheMagnet) {
    AppDelegate& d = launch();
    const ScreenInfo screen = ScreenInfo::attached().value(0);
    d.magnet()->dock(MagnetEdge::left, screen.availableGeometry.y() + 100, screen, false);
    ASSERT_TRUE(d.magnet()->edge());
    d.resizePanel(QSizeF(292, 333));
    EXPECT_EQ(d.panel()->size(), QSize(292, 333));
    EXPECT_EQ(d.panel()->x(), d.magnet()->dockedFrame().x());
}

struct QuitCase {
    const char* name;
    bool preparedUpdate;
    bool stopHangs;
    int requests;
    int terminationsAtOnce;    // before the clock moves
    int terminationsAfterWait; // once the stops' wait has passed
    bool stoppedCleanly;
    int providerStops;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

class QuitProtocolTest : public DelegateTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(QuitProtocolTest, AnswersOnceAfterTheStopsOrTheirWait) {
    const QuitCase& c = GetParam();
    tool->stopHangs = c.stopHangs;
    AppDelegate& d = launch();
    ASSERT_TRUE(spinUntil([&] { return d.store()->state().kind() != UsageState::Kind::connecting; }));
    d.updateController()->setReplacementPrepared(c.preparedUpdate);

    for (int i = 0; i < c.requests; ++i)
        d.quit();
    // The stops that come before any waiting.
    EXPECT_FALSE(d.liveWork()->isRunning());
    EXPECT_FALSE(d.attentionMonitor()->isWatching());
    EXPECT_EQ(attention->stops, 1);
    ASSERT_TRUE(spinUntil(
        [&] { return terminations == c.terminationsAtOnce && tool->stopCount == c.providerStops; }));

    clock->advance(AppDelegate::stopsWait - 1ms);
    EXPECT_EQ(terminations, c.terminationsAtOnce);
    clock->advance(1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(terminations, c.terminationsAfterWait);
    EXPECT_EQ(d.hasStoppedCleanly(), c.stoppedCleanly);
    EXPECT_EQ(tool->stopCount, c.providerStops);

    // A stop that finally returns after the answer answers nothing more.
    release.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminations, c.terminationsAfterWait);
}

INSTANTIATE_TEST_SUITE_P(
    Quits, QuitProtocolTest,
    ::testing::Values(QuitCase{"Stops", false, false, 1, 1, 1, true, 1},
                      QuitCase{"SecondRequestWaitsForTheFirst", false, false, 2, 1, 1, true, 1},
                      QuitCase{"HungStopAnsweredAtTheWait", false, true, 1, 0, 1, false, 1},
                      QuitCase{"PreparedUpdateEndsAtOnceWithoutStopping", true, false, 1, 1, 1, false, 0}),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// The quit's time runs on past the delegate's answer, over main's way out (the weather thread,
// the pool, the application's end): a way out that never ends still ends the process, at the
// watchdog, with status 0. In a process of its own, as the watchdog ends it.
TEST_F(DelegateTest, AQuitAnsweredEndsInTimeWhateverFollowsTheAnswer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AppDelegate::Dependencies d = dependencies();
            d.watchesQuitRequests = true;
            AppDelegate& quitting = launch({QStringLiteral("--background")}, std::move(d));
            quitting.quit();
            if (!tallix::test::spinUntil([&] { return terminations == 1; }))
                ::_exit(4);
            // Held for good after the answer; only a watchdog that let go at it lets this come back.
            ::sleep(tallix::test::hangGuardMs / 1000);
            ::_exit(3);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DelegateTest, QuitRepliesLaterWhileAQuitIsUnderWay) {
    AppDelegate& d = launch();
    EXPECT_EQ(d.applicationShouldTerminate(), AppDelegate::TerminateReply::later);
    EXPECT_EQ(d.applicationShouldTerminate(), AppDelegate::TerminateReply::later);
    d.updateController()->setReplacementPrepared(true);
    EXPECT_EQ(d.applicationShouldTerminate(), AppDelegate::TerminateReply::now);
}

TEST_F(DelegateTest, ReduceMotionComesFromOurSettingWhereTheDesktopGivesNone) {
    launch();
    EXPECT_FALSE(AppearanceSource::shared()->reduceMotion());
    delegate.reset();
    defaults->setValue(AppDelegate::reduceMotionKey, true);
    launch();
    EXPECT_TRUE(AppearanceSource::shared()->reduceMotion());
}

TEST_F(DelegateTest, QuitWaitsForTheRowBeingClearedAndLeavesTheRest) {
    AppDelegate& d = launch({QStringLiteral("--show-branches")});
    BranchesStore* store = d.branchesWindowController()->store();
    QList<WorkItem> rows;
    for (const char* name : {"a", "b", "c"}) {
        WorkItem row;
        row.id = QString::fromLatin1(name);
        row.repositoryID = QStringLiteral("/r/.git");
        row.branch = QString::fromLatin1(name);
        rows.append(row);
    }
    store->startDelete(rows);
    ASSERT_TRUE(spinUntil([&] { return store->cleanupProgress() && store->isDeleting(); }));
    d.quit();
    QCoreApplication::processEvents();
    EXPECT_EQ(terminations, 0);
    clock->advance(1s);
    ASSERT_TRUE(spinUntil([&] { return terminations == 1; }));
    EXPECT_EQ(scanLog->cleared, QStringList{QStringLiteral("a")});
    EXPECT_TRUE(d.hasStoppedCleanly());
}

TEST_F(DelegateTest, QuitCancelsTheWorkspaceRefresh) {
    scanTime = 1h;
    AppDelegate& d = launch();
    d.refreshWorkspace();
    d.quit();
    ASSERT_TRUE(spinUntil([&] { return !d.isWorkspaceRefreshRunning(); }));
    EXPECT_TRUE(scanLog->lastScanCancelled);
    EXPECT_EQ(scanLog->saves, 1);
}

// A quit waits on no other Tallix: a lock another holds for good (stopped) is not waited for.
TEST_F(DelegateTest, AQuitWaitsOnNoLockAnotherTallixHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QStringLiteral("records.lock"));
    LockHolder holder(lockFile);
    ASSERT_TRUE(holder.stop());
    const LongestLockWait longWait(std::chrono::hours(1));
    AppDelegate& d = launch();
    d.quit();
    const FileLock::Taken taken = FileLock::take(lockFile);
    EXPECT_TRUE(taken.busy);
    EXPECT_FALSE(taken.lock.has_value());
}

} // namespace
} // namespace tallix::test
