#pragma once
// Owns the long-lived controllers of the running application: builds them in a fixed
// order, wires them together at launch, opens the windows, routes notification clicks
// and stops everything at quit.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSizeF>
#include <QString>

#include "app/PanelRootContent.h"
#include "core/agents/CodexAgentPhase.h"
#include "core/agents/CodexAgentStore.h"
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/codex/ProcessLineTransport.h"
#include "core/domain/AIToolID.h"
#include "core/paperweights/PaperweightID.h"
#include "platform/LaunchOptions.h"
#include "ships/sprites/ShipImageRenderer.h"
#include "ui/main/MainPageDestination.h"

class QSettings;

namespace tallix {

class AppearanceSource;
class PaperweightShipImageCache;
class SchemePalette;

class AppMenus;
class BranchesScanner;
class BranchesWindowController;
class ClockChangeSource;
class CodexAgentStore;
class CodexAttentionMonitor;
class CodexUsageProviding;
class CompositingMonitor;
class DesktopNotificationPosting;
class FrontmostApplicationSource;
class HUDPanel;
class HUDSettings;
class LaunchAtLoginController;
class LaunchAtLoginServicing;
class LiveWorkMonitor;
class LocalToolStatusRegistry;
class MagnetController;
class NetworkReachabilitySource;
class PanelScreenState;
class QuitKeyFilter;
class QuotaDetailPanelController;
class RelaySyncController;
class SettingsNavigation;
class SettingsWindowController;
struct SettingsContext;
class UnixSignalWatcher;
class UpdateController;
class UsageLimitNotificationController;
class UsageStore;
class WakeSource;
class WhatsNewWindowController;
struct ScreenInfo;

class AppDelegate : public QObject {
    Q_OBJECT
  public:
    // The answer to a quit request: end now, or once the stops are done (or stopsWait has passed).
    enum class TerminateReply { now, later };

    // How long a quit waits for the stops: main then ends the process, before the quit's
    // watchdog would (QuitWatchdog::deadline).
    static constexpr std::chrono::milliseconds stopsWait{1000};
    // Reduce Motion where the desktop gives no value ("true" or "false" in the settings file).
    static constexpr const char* reduceMotionKey = "reduceMotion";

    // What the delegate builds from; live() gives the running application's.
    struct Dependencies {
        // The user defaults; null means the application's own.
        std::shared_ptr<QSettings> defaults;
        std::shared_ptr<Clock> clock = Clock::live();
        // Finds the Codex program: once at construction, and again before every start of
        // an app-server.
        std::function<std::optional<QString>()> findCodex;
        // The look-up before each start of an app-server, off the main thread; none: findCodex
        // (set it to none when replacing findCodex).
        ProcessLineTransport::ExecutableLookup findCodexOnPool;
        // The app-servers' environment; none: Tallix's own.
        std::optional<QProcessEnvironment> codexEnvironment;
        // The paced local-tool providers (Claude, Cursor, Grok Build).
        std::function<QList<std::shared_ptr<CodexUsageProviding>>(LocalToolStatusRegistry*,
                                                                  std::shared_ptr<Clock>)>
            makeLocalToolProviders;
        // The agent sessions beside Codex's (Claude Code, Cursor, Grok Build), in the store's order.
        std::function<QList<CodexAgentStore::Source>(std::shared_ptr<Clock>)> makeAgentSources;
        std::chrono::milliseconds automaticRefreshInterval{std::chrono::seconds(5)};
        // Wake, clock-change and network-return refreshes from the system.
        bool watchesSystemEvents = true;
        // Null: the desktop's notification server on the session bus.
        std::shared_ptr<DesktopNotificationPosting> notifications;
        // Null: the XDG autostart entry.
        std::shared_ptr<LaunchAtLoginServicing> launchAtLoginService;
        // Only a packaged Tallix turns opening at login on by itself.
        std::function<bool()> isPackagedApp;
        std::function<QWidget*(const HUDRootContext&)> makeRootContent;
        // A branches scanner over the added folders: the main window store's, and a
        // short-lived one for workspace refreshes while no main window exists.
        std::function<std::unique_ptr<BranchesScanner>(std::function<QStringList()> addedFolders)>
            makeWorkspaceScanner;
        // The folders a clearing moved aside and did not delete, finished at every launch once the
        // first frames are up (with git, where there is one, a folder git still lists goes back);
        // none: not finished.
        std::optional<QString> pendingRemovalsFile;
        // Asks the user for one folder; nothing when cancelled.
        std::function<std::optional<QString>()> chooseWorkspaceFolder;
        std::function<std::unique_ptr<FrontmostApplicationSource>()> makeFrontmostApplicationSource;
        // Ends the event loop with status 0.
        std::function<void()> terminate;
        // SIGTERM, SIGINT and Ctrl+Q in any window that takes the keyboard ask to quit, and a quit
        // that has not ended by its deadline ends the process there (QuitWatchdog).
        bool watchesQuitRequests = true;
        bool showsTrayIcon = true;
        std::optional<QByteArray> updateSigningKey;
        // Draws the ships of the paperweights, made on first use; null: every ship is the flat
        // fallback sailboat.
        std::function<std::unique_ptr<ShipImageRenderer>()> makeShipRenderer;
        // Where the desktop portal's appearance settings are read; none: the session bus.
        std::optional<QDBusConnection> appearanceBus;

        static Dependencies live();
    };

    explicit AppDelegate(LaunchOptions options, Dependencies dependencies = Dependencies::live(),
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();

    // Opens the main window, or reuses it, at the destination and with the paperweight in front.
    void presentMainWindow(std::optional<MainPageDestination> destination = std::nullopt,
                           std::optional<PaperweightID> paperweight = std::nullopt);
    void showSettings();
    void showWhatsNew();
    // The panel size the HUD content asks for.
    void resizePanel(QSizeF size);
    // A launch while Tallix runs (a second start, the tray icon): opens what the flags ask for.
    void reopen(const LaunchOptions& options);
    void refreshWorkspace();
    void addWorkspaceFolder();
    // Refreshes usage, agents and live work at once; ignored while one runs.
    void refresh();
    void showLimits();
    // A click on one of our notifications.
    void routeNotification(const QString& categoryIdentifier, const QString& actionIdentifier);

    TerminateReply applicationShouldTerminate();
    // Ctrl+Q, SIGTERM, SIGINT and the quit menu item: the quit protocol, then the event loop ends.
    void quit();
    // The quit was answered after every controller had stopped (not by the watchdog).
    bool hasStoppedCleanly() const { return m_hasStoppedCleanly; }

    HUDSettings* settings() const { return m_settings.get(); }
    UsageStore* store() const { return m_store.get(); }
    CodexAgentStore* agentStore() const { return m_agentStore.get(); }
    LiveWorkMonitor* liveWork() const { return m_liveWork.get(); }
    UpdateController* updateController() const { return m_updateController.get(); }
    RelaySyncController* relaySync() const { return m_relaySync.get(); }
    UsageLimitNotificationController* usageLimitNotifications() const {
        return m_usageLimitNotifications.get();
    }
    SettingsNavigation* settingsNavigation() const { return m_settingsNavigation.get(); }
    LocalToolStatusRegistry* localToolStatus() const { return m_localToolStatus.get(); }
    MagnetController* magnet() const { return m_magnet.get(); }
    HUDPanel* panel() const { return m_panel.get(); }
    // The content has told the panel its size at least once, and the panel has been placed for it.
    bool hasPlacedPanel() const { return m_panel && !m_awaitsFirstPanelSize; }
    // The hover card beside the rail.
    QuotaDetailPanelController* quotaDetail() const { return m_quotaDetail.get(); }
    QWidget* panelContent() const;
    AppMenus* menus() const { return m_menus.get(); }
    BranchesWindowController* branchesWindowController() const { return m_branchesWindowController.get(); }
    WhatsNewWindowController* whatsNewWindowController() const { return m_whatsNewWindowController.get(); }
    // The one-page settings' window, once opened beside the simple rail.
    SettingsWindowController* settingsWindowController() const { return m_settingsWindow.get(); }
    CompositingMonitor* compositing() const { return m_compositing.get(); }
    CodexAttentionMonitor* attentionMonitor() const { return m_codexAttentionMonitor.get(); }
    bool hasCodex() const { return m_hasCodex; }
    // The windows the launch asks for (the main window, What's New) are open; they follow the
    // rail's first frame.
    bool hasOpenedLaunchWindows() const { return m_hasOpenedLaunchWindows; }
    bool isTerminationPending() const { return m_isTerminationPending; }
    bool hasRepliedToTermination() const { return m_hasRepliedToTermination; }
    bool isWorkspaceRefreshRunning() const { return m_workspaceRefresh.has_value(); }
    bool isManualRefreshRunning() const { return m_isManualRefreshRunning; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void openLaunchWindow(const LaunchOptions& options);
    // What every settings host is handed.
    SettingsContext settingsContext();
    void runStops();
    void replyToTermination();
    // The hover card beside the rail, wired to live work, the main window and the magnet.
    void makeQuotaDetail();
    void forwardSessionStatuses();
    // Where the panel opens: docked again or at its saved place, else in its corner. Before the
    // content's first size only a provisional frame is set: a docked panel keeps its bottom and
    // must be docked at its real height.
    void positionPanel(bool hasRealSize);
    void panelDidMove();
    // Only the user's own drags make a free panel's saved place.
    void panelDragDidEnd();
    void displaysDidChange();
    void watchScreens();
    bool canRedock(const ScreenInfo& screen) const;

    static QCoro::Task<void> shutDown(QPointer<AppDelegate> self);
    static QCoro::Task<void> watchQuit(QPointer<AppDelegate> self, std::shared_ptr<Clock> clock,
                                       CancelToken token);
    static QCoro::Task<void> runManualRefresh(QPointer<AppDelegate> self);
    static QCoro::Task<void> settleDeletionRecords(std::unique_ptr<BranchesScanner> scanner);
    static QCoro::Task<void> runWorkspaceRefresh(QPointer<AppDelegate> self,
                                                 std::unique_ptr<BranchesScanner> scanner, CancelToken token);

    LaunchOptions m_options;
    Dependencies m_dependencies;
    std::shared_ptr<QSettings> m_defaults;
    std::shared_ptr<Clock> m_clock;

    // In the order they are built; destroyed in reverse.
    std::unique_ptr<PanelScreenState> m_screenState;
    std::unique_ptr<HUDSettings> m_settings;
    std::unique_ptr<MagnetController> m_magnet;
    std::unique_ptr<RelaySyncController> m_relaySync;
    std::unique_ptr<SettingsNavigation> m_settingsNavigation;
    std::unique_ptr<LocalToolStatusRegistry> m_localToolStatus;
    std::unique_ptr<WakeSource> m_wakeSource;
    std::unique_ptr<ClockChangeSource> m_clockChangeSource;
    std::unique_ptr<NetworkReachabilitySource> m_networkSource;
    std::unique_ptr<UsageStore> m_store;
    std::unique_ptr<AppearanceSource> m_appearance;
    std::unique_ptr<SchemePalette> m_schemePalette;
    std::unique_ptr<PaperweightShipImageCache> m_shipImages;
    bool m_awaitsFirstPanelSize = false;
    std::unique_ptr<CodexAgentStore> m_agentStore;
    std::unique_ptr<LiveWorkMonitor> m_liveWork;
    std::unique_ptr<LaunchAtLoginController> m_launchAtLogin;
    std::unique_ptr<UpdateController> m_updateController;
    std::shared_ptr<DesktopNotificationPosting> m_notifications;
    std::unique_ptr<UsageLimitNotificationController> m_usageLimitNotifications;
    bool m_hasCodex = false;

    std::unique_ptr<AppMenus> m_menus;
    std::unique_ptr<QuotaDetailPanelController> m_quotaDetail;
    std::unique_ptr<HUDPanel> m_panel;
    std::unique_ptr<CompositingMonitor> m_compositing;
    std::unique_ptr<WhatsNewWindowController> m_whatsNewWindowController;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
    std::unique_ptr<BranchesWindowController> m_branchesWindowController;
    std::unique_ptr<CodexAttentionMonitor> m_codexAttentionMonitor;
    std::unique_ptr<UnixSignalWatcher> m_signalWatcher;
    std::unique_ptr<QuitKeyFilter> m_quitKeys;

    std::optional<std::map<AIToolID, CodexAgentPhase>> m_lastSessionStatuses;
    bool m_hasOpenedLaunchWindows = false;
    bool m_isTerminationPending = false;
    bool m_hasRepliedToTermination = false;
    bool m_hasStoppedCleanly = false;
    // Cancelled when the delegate goes, so the quit watchdog's sleep ends with it.
    CancelToken m_lifetime;
    // Stops the launch's run of the folders left aside: quitting does not wait for it.
    CancelToken m_leftoversStop = m_lifetime.child();
    bool m_isManualRefreshRunning = false;
    // Present while a stand-alone workspace refresh runs; cancelling it asks that refresh to stop.
    std::optional<CancelToken> m_workspaceRefresh;
};

} // namespace tallix
