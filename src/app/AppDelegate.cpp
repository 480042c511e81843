#include "app/AppDelegate.h"

#include <csignal>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMoveEvent>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>

#include "app/AppMenus.h"
#include "app/CodexAttentionMonitor.h"
#include "app/MissingCodexProvider.h"
#include "app/UpdateSigningKey.h"
#include "core/agents/ClaudeCodeAgentProvider.h"
#include "core/agents/CodexAgentStore.h"
#include "core/agents/CursorAgentProvider.h"
#include "core/agents/GrokBuildAgentProvider.h"
#include "core/agents/MissingCodexAgentProvider.h"
#include "core/appearance/AppearanceSource.h"
#include "core/async/Detached.h"
#include "core/async/WhenAll.h"
#include "core/branches/AddedFolders.h"
#include "core/branches/BranchesScanner.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/codex/CodexAgentProvider.h"
#include "core/codex/CodexExecutableResolver.h"
#include "core/codex/CodexUsageProvider.h"
#include "core/codex/JSONRPCConnection.h"
#include "core/codex/ProcessLineTransport.h"
#include "core/files/FileLock.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/reading/GitClient.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/relay/RelaySyncController.h"
#include "core/settings/HUDSettings.h"
#include "core/settings/SettingsNavigation.h"
#include "core/system/LinkOpenFailure.h"
#include "core/tools/LocalToolProviders.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/update/ApplicationBundle.h"
#include "core/update/UpdateController.h"
#include "core/usage/AppNotificationCategories.h"
#include "core/usage/AppNotificationRouter.h"
#include "core/usage/CompositeUsageProvider.h"
#include "core/usage/RemoteUsageError.h"
#include "core/usage/RemoteUsageProvider.h"
#include "core/usage/SystemUsageLimitNotificationScheduler.h"
#include "core/usage/UsageLimitNotificationController.h"
#include "core/usage/UsageStore.h"
#include "platform/DesktopLauncher.h"
#include "platform/DesktopNotifications.h"
#include "platform/LaunchAtLoginController.h"
#include "platform/LogindWakeSource.h"
#include "platform/PortalAppearanceSource.h"
#include "platform/QtNetworkReachabilitySource.h"
#include "platform/QuitWatchdog.h"
#include "platform/TimerfdClockChangeSource.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/X11FrontmostApplicationSource.h"
#include "scene/FirstFrameGate.h"
#include "ships/sprites/PaperweightShipImageCache.h"
#include "ships/sprites/ShipRenderService.h"
#include "ui/cards/QuotaDetailPanelController.h"
#include "ui/drawing/SchemePalette.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hud/MagnetController.h"
#include "ui/hud/MagnetGeometry.h"
#include "ui/hud/PanelPositioner.h"
#include "ui/hud/PanelScreenState.h"
#include "ui/hud/QuitKeyFilter.h"
#include "ui/hud/ScreenInfo.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/BranchesWindowController.h"
#include "ui/main/WindowFrameAutosave.h"
#include "ui/settings/HUDSettingsRootView.h"
#include "ui/settings/SettingsWindowController.h"
#include "ui/update/WhatsNewWindowController.h"

namespace tallix {

namespace {

// Where a panel of this height has its top-left corner when its bottom-left corner is where
// it was saved: the rail grows upward, so its bottom is its place. A place saved by an
// earlier build is its top-left corner, read as that build read it.
std::optional<QPoint> savedOrigin(const HUDSettings& settings, const QString& key, int panelHeight) {
    const QMap<QString, HUDPosition> positions = settings.positions();
    const auto saved = positions.constFind(key);
    if (saved == positions.constEnd())
        return std::nullopt;
    const QPoint point(qRound(saved->x), qRound(saved->y));
    return saved->isTopLeft ? point : point - QPoint(0, panelHeight);
}

QPointF bottomLeft(const QRect& frame) {
    return QPointF(frame.x(), frame.y() + frame.height());
}

// The remote tools come from the relay; without it there are none.
QCoro::Task<QList<QuotaSnapshot>> fetchRemoteTools(QPointer<RelaySyncController> relay) {
    if (!relay)
        throw RemoteUsageError::noSources();
    co_return co_await relay->refreshRemoteTools();
}

std::shared_ptr<JSONRPCConnection> appServerConnection(const AppDelegate::Dependencies& dependencies,
                                                       std::shared_ptr<Clock> clock) {
    ProcessLineTransport::Options options;
    options.environment = dependencies.codexEnvironment;
    const QStringList arguments{QStringLiteral("app-server")};
    // Each start looks for the program again, so an installation that moved is found.
    auto transport =
        dependencies.findCodexOnPool
            ? std::make_unique<ProcessLineTransport>(dependencies.findCodexOnPool, arguments, options)
            : std::make_unique<ProcessLineTransport>(dependencies.findCodex, arguments, options);
    return std::make_shared<JSONRPCConnection>(std::move(transport),
                                               JSONRPCConnection::Options{std::move(clock)});
}

// The rail has no room for a note under the ring that was clicked: the desktop's notification
// says that nothing took the address, and names it.
QCoro::Task<void> sayLinkNotOpened(std::weak_ptr<DesktopNotificationPosting> posting, QUrl address) {
    const std::shared_ptr<DesktopNotificationPosting> notifications = posting.lock();
    if (!notifications || !notifications->canPost())
        co_return;
    DesktopNotificationRequest request;
    request.identifier = QStringLiteral("link-not-opened");
    request.title = QStringLiteral("The link didn't open");
    request.body = LinkOpenFailure{address}.message();
    co_await notifications->post(std::move(request));
}

QCoro::Task<void> stopUsage(UsageStore* store) {
    store->stop();
    const std::shared_ptr<CodexUsageProviding> provider = store->provider();
    co_await provider->stop();
}

std::optional<QString> chooseFolder() {
    QFileDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Choose a folder inside a Git repository."));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add"));
    // Not the process's working folder, which is wherever Tallix happened to be started.
    dialog.setDirectory(QDir::homePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

AppDelegate::Dependencies AppDelegate::Dependencies::live() {
    Dependencies dependencies;
    dependencies.findCodex = [] { return CodexExecutableResolver::resolve(); };
    dependencies.makeShipRenderer = [] { return std::make_unique<ShipRenderService>(); };
    dependencies.findCodexOnPool = [] { return CodexExecutableResolver::resolveOnPool(); };
    dependencies.makeLocalToolProviders = [](LocalToolStatusRegistry* registry,
                                             std::shared_ptr<Clock> clock) {
        return LocalToolProviders::make(registry, std::move(clock));
    };
    dependencies.makeAgentSources = [](std::shared_ptr<Clock> clock) {
        return QList<CodexAgentStore::Source>{
            {AIToolID::claude(),
             std::make_shared<ClaudeCodeAgentProvider>(AppPaths::claudeDirectory(),
                                                       ClaudeCodeAgentProvider::IsProcessAlive{}, clock)},
            {AIToolID::cursor(),
             std::make_shared<CursorAgentProvider>(CursorAgentProvider::defaultDatabasePath(), clock)},
            {AIToolID::grok(),
             std::make_shared<GrokBuildAgentProvider>(AppPaths::grokDirectory(),
                                                      GrokBuildAgentProvider::IsProcessAlive{}, clock)}};
    };
    dependencies.makeRootContent = &PanelRootContent::make;
    dependencies.makeWorkspaceScanner = [](std::function<QStringList()> addedFolders) {
        return std::make_unique<BranchesScanner>(BranchesScanner::Environment::live(std::move(addedFolders)));
    };
    dependencies.pendingRemovalsFile = PendingRemovals::defaultFile();
    dependencies.chooseWorkspaceFolder = &chooseFolder;
    dependencies.makeFrontmostApplicationSource = [] {
        return std::make_unique<X11FrontmostApplicationSource>();
    };
    dependencies.terminate = [] { QCoreApplication::exit(0); };
    dependencies.updateSigningKey = UpdateSigningKey::builtIn();
    dependencies.isPackagedApp = [] { return ApplicationBundle::main().isPackaged(); };
    return dependencies;
}

AppDelegate::AppDelegate(LaunchOptions options, Dependencies dependencies, QObject* parent)
    : QObject(parent), m_options(options), m_dependencies(std::move(dependencies)) {
    m_defaults = m_dependencies.defaults ? m_dependencies.defaults : HUDSettings::standardDefaults();
    m_clock = m_dependencies.clock ? m_dependencies.clock : Clock::live();

    const QScreen* primary = QGuiApplication::primaryScreen();
    m_screenState = std::make_unique<PanelScreenState>(primary ? primary->availableGeometry().height()
                                                               : PanelScreenState::fallbackHeight);
    m_settings = std::make_unique<HUDSettings>(m_defaults);
    m_magnet = std::make_unique<MagnetController>(m_settings->magnetEnabled());
    m_relaySync = std::make_unique<RelaySyncController>(m_defaults);
    m_settingsNavigation = std::make_unique<SettingsNavigation>();
    m_localToolStatus = std::make_unique<LocalToolStatusRegistry>();
    // Every view reads the desktop's colour scheme and reduced motion from this one source.
    auto appearance = std::make_unique<PortalAppearanceSource>(
        m_dependencies.appearanceBus.value_or(QDBusConnection::sessionBus()));
    // For desktops that keep no reduced-motion setting of their own.
    appearance->setFallbackReduceMotion(m_defaults->value(reduceMotionKey, false).toBool());
    // Qt's palette need not follow the desktop's preference: the windows get one that agrees.
    m_schemePalette = std::make_unique<SchemePalette>(appearance.get());
    appearance->setPlatformPalette([palette = QPointer<SchemePalette>(m_schemePalette.get())] {
        return palette ? palette->platformPalette() : QGuiApplication::palette();
    });
    appearance->start();
    m_appearance = std::move(appearance);
    AppearanceSource::setShared(m_appearance.get());
    m_shipImages = std::make_unique<PaperweightShipImageCache>(m_dependencies.makeShipRenderer, m_clock);
    PaperweightShipImageCache::setShared(m_shipImages.get());

    // Looked for once; without a program Codex adds no rows and no tasks for this run.
    std::shared_ptr<CodexUsageProviding> codexUsage;
    std::shared_ptr<CodexAgentProviding> codexAgents;
    m_hasCodex = m_dependencies.findCodex && m_dependencies.findCodex().has_value();
    if (m_hasCodex) {
        // Two connections, so a slow agent listing never holds up a usage reading. No child
        // starts before the first request.
        codexUsage =
            std::make_shared<CodexUsageProvider>(appServerConnection(m_dependencies, m_clock), m_clock);
        codexAgents =
            std::make_shared<CodexAgentProvider>(appServerConnection(m_dependencies, m_clock), m_clock);
    } else {
        codexUsage = std::make_shared<MissingCodexProvider>();
        codexAgents = std::make_shared<MissingCodexAgentProvider>();
    }

    auto remote = std::make_shared<RemoteUsageProvider>(
        [relay = QPointer<RelaySyncController>(m_relaySync.get())] { return fetchRemoteTools(relay); });
    QList<std::shared_ptr<CodexUsageProviding>> localTools;
    if (m_dependencies.makeLocalToolProviders)
        localTools = m_dependencies.makeLocalToolProviders(m_localToolStatus.get(), m_clock);
    auto composite = std::make_shared<CompositeUsageProvider>(codexUsage, localTools, remote,
                                                              std::chrono::seconds(60), m_clock);

    UsageStoreTriggers triggers;
    if (m_dependencies.watchesSystemEvents) {
        m_wakeSource = std::make_unique<LogindWakeSource>();
        m_clockChangeSource = std::make_unique<TimerfdClockChangeSource>();
        m_networkSource = std::make_unique<QtNetworkReachabilitySource>();
        triggers = {m_wakeSource.get(), m_clockChangeSource.get(), m_networkSource.get()};
    }
    m_store =
        std::make_unique<UsageStore>(composite, m_clock, m_dependencies.automaticRefreshInterval, triggers);

    QList<CodexAgentStore::Source> agentSources{{AIToolID::chatGPT(), codexAgents}};
    if (m_dependencies.makeAgentSources)
        agentSources += m_dependencies.makeAgentSources(m_clock);
    m_agentStore = std::make_unique<CodexAgentStore>(std::move(agentSources), m_clock);
    LiveWorkMonitor::Readers liveWorkReaders = LiveWorkMonitor::Readers::live();
    liveWorkReaders.locator = [defaults = m_defaults] { return LiveWorkMonitor::defaultLocator(*defaults); };
    m_liveWork = std::make_unique<LiveWorkMonitor>(
        [agentStore = m_agentStore.get(), clock = m_clock] { return agentStore->currentTasks(clock->now()); },
        std::move(liveWorkReaders), m_clock);
    m_launchAtLogin = std::make_unique<LaunchAtLoginController>(
        m_dependencies.launchAtLoginService, m_defaults.get(), nullptr,
        m_dependencies.isPackagedApp && m_dependencies.isPackagedApp());
    m_notifications = m_dependencies.notifications ? m_dependencies.notifications
                                                   : std::make_shared<DesktopNotifications>();
    UpdateControllerDependencies updates;
    updates.userDefaults = m_defaults;
    updates.signingKey = m_dependencies.updateSigningKey;
    updates.notifications = m_notifications.get();
    updates.clock = m_clock;
    m_updateController = std::make_unique<UpdateController>(std::move(updates));
    // A prepared update asks to quit; the quit protocol then answers at once.
    connect(m_updateController.get(), &UpdateController::terminationRequested, this, [this] { quit(); });
    m_usageLimitNotifications = std::make_unique<UsageLimitNotificationController>(
        std::make_shared<SystemUsageLimitNotificationScheduler>(m_notifications.get()));

    if (m_dependencies.watchesQuitRequests) {
        // The quit's time starts as the signal comes, even while the main thread is busy.
        m_signalWatcher = std::make_unique<UnixSignalWatcher>(QList<int>{SIGTERM, SIGINT},
                                                              [](int) { QuitWatchdog::arm(); });
        connect(m_signalWatcher.get(), &UnixSignalWatcher::received, this, [this] { quit(); });
        m_quitKeys = std::make_unique<QuitKeyFilter>();
        connect(m_quitKeys.get(), &QuitKeyFilter::quitRequested, this, [this] { quit(); });
    }
}

AppDelegate::~AppDelegate() {
    // Ended by a quit; a delegate made after this one (in tests) waits again.
    FileLock::setWaitsEnded(false);
    m_lifetime.cancel();
    if (m_workspaceRefresh)
        m_workspaceRefresh->cancel();
    // The magnet refers to the panel; drop its timers before the panel goes.
    m_magnet.reset();
    m_codexAttentionMonitor.reset();
    m_branchesWindowController.reset();
    m_panel.reset();
    AppearanceSource::setShared(nullptr);
    PaperweightShipImageCache::setShared(nullptr);
}

QWidget* AppDelegate::panelContent() const {
    return m_panel ? m_panel->content() : nullptr;
}

void AppDelegate::applicationDidFinishLaunching() {
    m_menus = std::make_unique<AppMenus>(AppMenus::Commands{
        .openMain = [this] { presentMainWindow(); },
        .showSettings = [this] { showSettings(); },
        .refresh = [this] { refresh(); },
        .showWorktrees = [this] { presentMainWindow(MainPageDestination::worktrees); },
        .showMemory = [this] { presentMainWindow(MainPageDestination::resources, PaperweightID::memory); },
        .showStorage = [this] { presentMainWindow(MainPageDestination::resources, PaperweightID::storage); },
        .showWhatsNew = [this] { showWhatsNew(); },
        .quit = [this] { quit(); },
        .reopen = [this] { reopen(LaunchOptions{}); },
    });
    if (m_dependencies.showsTrayIcon)
        m_menus->showTrayIcon();

    m_notifications->setCategories(AppNotificationCategories::all());
    connect(m_notifications.get(), &DesktopNotificationPosting::activated, this,
            &AppDelegate::routeNotification);

    m_store->onSnapshotsChanged = [settings = m_settings.get(),
                                   notifications = m_usageLimitNotifications.get(),
                                   relay = m_relaySync.get()](const QList<QuotaSnapshot>& snapshots) {
        const QList<QuotaSnapshot> ordered = settings->ordered(snapshots);
        notifications->observe(ordered, settings->usageAlertIntervalPercent());
        relay->observe(ordered);
    };

    HUDRootContext context;
    context.store = m_store.get();
    context.agentStore = m_agentStore.get();
    context.settings = m_settings.get();
    context.updateController = m_updateController.get();
    context.screenState = m_screenState.get();
    context.liveWork = m_liveWork.get();
    context.defaults = m_defaults;
    const auto linkNotOpened = [posting = std::weak_ptr(m_notifications)](const QUrl& address) {
        runDetached(sayLinkNotOpened(posting, address), "saying a link did not open");
    };
    context.openTool = [linkNotOpened](const AIToolDescriptor& tool) {
        DesktopLauncher::toolLauncher(linkNotOpened).open(tool);
    };
    context.openCodex = [linkNotOpened] { DesktopLauncher::toolLauncher(linkNotOpened).openCodex(); };
    context.openCodexTask = [linkNotOpened](const QString& taskID) {
        DesktopLauncher::toolLauncher(linkNotOpened).openCodexTask(taskID);
    };
    const QPointer<AppDelegate> self(this);
    context.openSettings = [self] {
        if (self)
            self->showSettings();
    };
    context.resizePanel = [self](QSizeF size) {
        if (self)
            self->resizePanel(size);
    };
    context.openBranches = [self] {
        if (self)
            self->presentMainWindow(MainPageDestination::worktrees);
    };
    context.openResourcePaperweight = [self](PaperweightID paperweight) {
        if (self)
            self->presentMainWindow(MainPageDestination::resources, paperweight);
    };
    makeQuotaDetail();
    const QPointer<QuotaDetailPanelController> detail(m_quotaDetail.get());
    context.quotaDetail = RailDetailRouting{
        .show =
            [detail](const QuotaSnapshot& snapshot, const QRect& rowFrame) {
                if (detail)
                    detail->show(snapshot, rowFrame);
            },
        .showLiveWork =
            [detail](const QRect& rowFrame) {
                if (detail)
                    detail->showLiveWork(rowFrame);
            },
        .showStorage =
            [detail](const QRect& rowFrame, const std::optional<DiskSpace>& disk,
                     const std::optional<StorageBreakdown>& breakdown) {
                if (detail)
                    detail->showStorage(rowFrame, disk, breakdown);
            },
        .scheduleHide =
            [detail](const QString& id) {
                if (detail)
                    detail->scheduleHide(id);
            },
        .update =
            [detail](const QList<QuotaSnapshot>& rows) {
                if (detail)
                    detail->update(rows);
            },
        .placeHelp = [detail](QSize help, const QRect& rowFrame) -> std::optional<QRect> {
            return detail ? detail->helpFrame(help, rowFrame) : std::nullopt;
        },
    };
    // The content shows the full rail only while the desktop draws translucent windows.
    m_compositing = CompositingMonitor::forApplication();
    context.compositing = m_compositing.get();
    QWidget* content = m_dependencies.makeRootContent ? m_dependencies.makeRootContent(context) : nullptr;
    m_panel = std::make_unique<HUDPanel>(content ? content : new QWidget);
    m_magnet->setPanel(m_panel.get());
    m_magnet->onDockingChanged = [this](std::optional<MagnetEdge> edge, QRect frame,
                                        const ScreenInfo& screen) {
        m_settings->setPosition(bottomLeft(frame), edge, screen.key);
    };
    connect(m_panel.get(), &HUDPanel::pointerEntered, m_magnet.get(), &MagnetController::pointerDidEnter);
    connect(m_panel.get(), &HUDPanel::pointerLeft, m_magnet.get(), &MagnetController::pointerDidLeave);
    m_panel->setCompositing(m_compositing->isCompositing());
    connect(m_compositing.get(), &CompositingMonitor::compositingChanged, m_panel.get(),
            &HUDPanel::setCompositing);
    m_quotaDetail->setCompositing(m_compositing->isCompositing());
    connect(m_compositing.get(), &CompositingMonitor::compositingChanged, m_quotaDetail.get(),
            &QuotaDetailPanelController::setCompositing);
    connect(m_panel.get(), &HUDPanel::dragStateChanged, this, [this](bool dragging) {
        if (dragging)
            m_magnet->dragDidBegin();
        else
            panelDragDidEnd();
    });
    connect(
        m_settings.get(), &HUDSettings::magnetEnabledChanged, this,
        [this] {
            const bool enabled = m_settings->magnetEnabled();
            const bool changed = enabled != m_magnet->isEnabled();
            m_magnet->setEnabled(enabled);
            if (changed && !enabled)
                m_magnet->undock();
        },
        Qt::QueuedConnection);
    m_panel->installEventFilter(this);

    m_awaitsFirstPanelSize = true;
    positionPanel(false);
    m_screenState->update(m_panel->screen());
    watchScreens();
    m_panel->show();

    m_store->start();
    m_relaySync->start();
    // Hidden, reordered or newly registered limits change what the relay shows.
    connect(
        m_settings.get(), &HUDSettings::changed, this,
        [this] { m_relaySync->observe(m_settings->ordered(m_store->state().snapshots())); },
        Qt::QueuedConnection);
    m_agentStore->onAttentionEvent =
        [relay = QPointer<RelaySyncController>(m_relaySync.get())](const CodexAgentTask& task) {
            if (relay)
                relay->sendSessionEvent(task);
        };
    connect(m_agentStore.get(), &CodexAgentStore::aggregatesByToolChanged, this,
            &AppDelegate::forwardSessionStatuses);
    forwardSessionStatuses();
    m_agentStore->start();
    m_liveWork->start();

    if (m_dependencies.makeFrontmostApplicationSource) {
        m_codexAttentionMonitor = std::make_unique<CodexAttentionMonitor>(
            m_dependencies.makeFrontmostApplicationSource(), [self](const AIToolID& tool) {
                if (self)
                    self->m_agentStore->acknowledgeAttentionStates(tool, self->m_clock->now());
            });
        m_codexAttentionMonitor->start();
    }
    m_updateController->start();
    // A login start opens no window, so folders a clearing left aside go from here, not from
    // a scanner; once the first frames are up, as walking a big folder slows them. Asked for
    // now, so that a window's scanner waits for the run instead of listing what it will delete.
    if (m_dependencies.pendingRemovalsFile)
        PendingRemovals(*m_dependencies.pendingRemovalsFile)
            .finishOnce(
                [this](std::function<void()> start) { FirstFrameGate::afterStartup(this, std::move(start)); },
                m_leftoversStop, GitClient::find());
    // A Restore cut short is finished at the start too, not only when a window scans: with no
    // window its branch would wait, half back, for as long as Tallix runs.
    if (m_dependencies.pendingRemovalsFile && m_dependencies.makeWorkspaceScanner)
        FirstFrameGate::afterStartup(this, [this] {
            // A window's scanner settles them as it loads.
            if (m_isTerminationPending || m_branchesWindowController)
                return;
            runDetached(settleDeletionRecords(m_dependencies.makeWorkspaceScanner(
                            [defaults = m_defaults] { return AddedFolders::read(*defaults); })),
                        "settling the deletion log");
        });

    // The launch's windows are built once the rail has shown its first frame: the rail does not
    // wait for the main window, and neither is built and painted in one stretch of the main thread.
    FirstFrameGate::afterFirstFrame(this, [this] {
        // A quit asked for meanwhile opens nothing.
        if (!m_isTerminationPending) {
            openLaunchWindow(m_options);
            if (m_updateController->shouldPresentWhatsNewAfterLaunch() || m_options.showWhatsNew)
                showWhatsNew();
        }
        m_hasOpenedLaunchWindows = true;
    });
}

void AppDelegate::makeQuotaDetail() {
    const QPointer<AppDelegate> self(this);
    m_quotaDetail = std::make_unique<QuotaDetailPanelController>(
        [self]() -> QWidget* { return self ? self->m_panel.get() : nullptr; }, m_clock, m_appearance.get());
    m_quotaDetail->pointerFreezesOutsideOurWindows = MagnetController::isXWaylandSession();
    // While a card shows, live work is read every 3 s instead of every 10 s.
    const QPointer<LiveWorkMonitor> liveWork(m_liveWork.get());
    m_quotaDetail->onVisibilityChanged = [liveWork](bool shown) {
        if (liveWork)
            liveWork->setDetailShown(shown);
    };
    m_quotaDetail->update(m_liveWork->summary());
    connect(m_liveWork.get(), &LiveWorkMonitor::summaryChanged, m_quotaDetail.get(),
            [detail = m_quotaDetail.get()](const LiveWorkSummary& summary) { detail->update(summary); });
    m_quotaDetail->openBranches = [self](std::optional<PaperweightID> paperweight) {
        if (!self)
            return;
        if (paperweight)
            self->presentMainWindow(MainPageDestination::resources, paperweight);
        else
            self->presentMainWindow(MainPageDestination::worktrees);
    };
    // A docked rail stays out while the pointer is on its card.
    m_magnet->keepsRevealed = [detail = QPointer<QuotaDetailPanelController>(m_quotaDetail.get())] {
        return detail && detail->isPointerOnCard();
    };
}

void AppDelegate::forwardSessionStatuses() {
    std::map<AIToolID, CodexAgentPhase> statuses;
    for (const auto& [tool, aggregate] : m_agentStore->aggregatesByTool())
        statuses[tool] = aggregate.phase;
    if (m_lastSessionStatuses == statuses)
        return;
    m_lastSessionStatuses = statuses;
    m_relaySync->updateSessionStatuses(statuses);
}

void AppDelegate::openLaunchWindow(const LaunchOptions& options) {
    switch (options.launchWindow()) {
    case LaunchOptions::Window::worktrees:
        presentMainWindow(MainPageDestination::worktrees);
        break;
    case LaunchOptions::Window::cleanup:
        presentMainWindow(MainPageDestination::cleanup);
        break;
    case LaunchOptions::Window::main:
        presentMainWindow();
        break;
    case LaunchOptions::Window::none:
        break;
    }
}

void AppDelegate::reopen(const LaunchOptions& options) {
    openLaunchWindow(options);
    if (options.showWhatsNew)
        showWhatsNew();
}

void AppDelegate::presentMainWindow(std::optional<MainPageDestination> destination,
                                    std::optional<PaperweightID> paperweight) {
    // The window's own store scans from here on.
    if (m_workspaceRefresh)
        m_workspaceRefresh->cancel();
    if (m_branchesWindowController) {
        m_branchesWindowController->present(destination, paperweight);
        return;
    }
    const QPointer<AppDelegate> self(this);
    HUDSettingsRootView::Dependencies settingsContent = settingsContext();
    settingsContent.layout = HUDSettingsLayout::page;

    BranchesWindowController::Dependencies window;
    BranchesStore::Dependencies branches;
    branches.defaults = m_defaults;
    branches.diskPath = QDir::homePath();
    branches.clock = m_clock;
    if (m_dependencies.makeWorkspaceScanner)
        branches.scanner = m_dependencies.makeWorkspaceScanner(
            [defaults = m_defaults] { return AddedFolders::read(*defaults); });
    window.store = std::make_unique<BranchesStore>(std::move(branches));
    window.presentation = std::make_unique<BranchesPaperweightPresentation>();
    window.clock = m_clock;
    window.liveWork = m_liveWork.get();
    window.agentStore = m_agentStore.get();
    window.usageStore = m_store.get();
    window.settings = m_settings.get();
    window.updateController = m_updateController.get();
    window.settingsContent = new HUDSettingsRootView(std::move(settingsContent));
    window.openSettings = [self] {
        if (self)
            self->showSettings();
    };
    window.onClose = [self] {
        // The window is still handling its close; it goes once that is done.
        if (self && self->m_branchesWindowController)
            self->m_branchesWindowController.release()->deleteLater();
    };
    m_branchesWindowController = std::make_unique<BranchesWindowController>(std::move(window));
    m_branchesWindowController->setMenuBar(m_menus->makeMenuBar());
    m_branchesWindowController->present(destination, paperweight);
}

SettingsContext AppDelegate::settingsContext() {
    const QPointer<AppDelegate> self(this);
    SettingsContext context;
    context.settings = m_settings.get();
    context.store = m_store.get();
    context.launchAtLogin = m_launchAtLogin.get();
    context.updateController = m_updateController.get();
    context.relaySync = m_relaySync.get();
    context.localToolStatus = m_localToolStatus.get();
    context.navigation = m_settingsNavigation.get();
    context.refreshWorkspace = [self] {
        if (self)
            self->refreshWorkspace();
    };
    context.addWorkspaceFolder = [self] {
        if (self)
            self->addWorkspaceFolder();
    };
    context.showWhatsNew = [self] {
        if (self)
            self->showWhatsNew();
    };
    context.quit = [self] {
        if (self)
            self->quit();
    };
    context.openURL = [](const QUrl& url, std::function<void()> couldNotOpen) {
        DesktopLauncher::openURL(url, [couldNotOpen = std::move(couldNotOpen)](bool opened) {
            if (!opened && couldNotOpen)
                couldNotOpen();
        });
    };
    context.clock = m_clock;
    context.appearance = m_appearance.get();
    return context;
}

void AppDelegate::showSettings() {
    m_launchAtLogin->refresh();
    m_settingsNavigation->setRoute({});
    // Beside the simple rail (no compositing manager) the one-page settings open in a window.
    if (m_compositing && !m_compositing->isCompositing()) {
        if (!m_settingsWindow)
            m_settingsWindow = std::make_unique<SettingsWindowController>(
                settingsContext(), SettingsWindowController::Form::onePage);
        m_settingsWindow->present();
        return;
    }
    presentMainWindow(MainPageDestination::settings);
}

void AppDelegate::showWhatsNew() {
    if (!m_whatsNewWindowController)
        m_whatsNewWindowController = std::make_unique<WhatsNewWindowController>(m_updateController.get());
    m_updateController->markWhatsNewPresented();
    QWidget* window = m_whatsNewWindowController->window();
    if (!window)
        return;
    if (!window->isVisible())
        m_whatsNewWindowController->frame()->restoreOrCenter();
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::resizePanel(QSizeF size) {
    if (!m_panel)
        return;
    const QRect frame = m_panel->geometry();
    const QSize wanted(qRound(size.width()), qRound(size.height()));
    if (std::exchange(m_awaitsFirstPanelSize, false) && !m_magnet->edge()) {
        // Placed at launch before the content knew its size: keeping the edges of that frame
        // would move the panel away from its place at every start.
        m_panel->resize(wanted);
        positionPanel(true);
        return;
    }
    if (std::abs(frame.width() - size.width()) <= 0.5 && std::abs(frame.height() - size.height()) <= 0.5)
        return;
    if (m_magnet->edge()) {
        m_magnet->panelDidResize(wanted);
        return;
    }
    // The panel grows from its bottom right corner and stays 16 pixels inside its display.
    int x = maxX(frame) - wanted.width();
    int y = maxY(frame) - wanted.height();
    const QScreen* screen = m_panel->screen() ? m_panel->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect visible = screen->availableGeometry();
        constexpr int inset = 16;
        x = std::min(std::max(x, visible.x() + inset),
                     std::max(visible.x() + inset, maxX(visible) - wanted.width() - inset));
        // Mirrored from the bottom-up rule: a panel too tall for the display keeps its bottom inset.
        y = std::max(std::min(y, maxY(visible) - wanted.height() - inset),
                     std::min(maxY(visible) - wanted.height() - inset, visible.y() + inset));
    }
    m_panel->setGeometry(QRect(QPoint(x, y), wanted));
}

void AppDelegate::refreshWorkspace() {
    if (m_branchesWindowController) {
        BranchesStore* store = m_branchesWindowController->store();
        store->startScan(true);
        store->loadToolStorage(true);
        store->readDiskSpace();
        return;
    }
    if (m_workspaceRefresh || !m_dependencies.makeWorkspaceScanner)
        return;
    auto scanner = m_dependencies.makeWorkspaceScanner(
        [defaults = m_defaults] { return AddedFolders::read(*defaults); });
    m_workspaceRefresh = CancelToken();
    runDetached(runWorkspaceRefresh(this, std::move(scanner), *m_workspaceRefresh),
                "refreshing the workspace");
}

QCoro::Task<void> AppDelegate::settleDeletionRecords(std::unique_ptr<BranchesScanner> scanner) {
    co_await scanner->settleRecords();
}

QCoro::Task<void> AppDelegate::runWorkspaceRefresh(QPointer<AppDelegate> self,
                                                   std::unique_ptr<BranchesScanner> scanner,
                                                   CancelToken token) {
    try {
        co_await scanner->scan(true, {}, token);
        if (!token.isCancelled())
            co_await scanner->toolStorage(true, token);
    } catch (...) {
        reportBackgroundError("refreshing the workspace", std::current_exception());
    }
    // Also after a cancel, so what was scanned reaches the cache file.
    co_await scanner->saveAndStop();
    if (self)
        self->m_workspaceRefresh.reset();
}

void AppDelegate::addWorkspaceFolder() {
    if (!m_dependencies.chooseWorkspaceFolder)
        return;
    const std::optional<QString> chosen = m_dependencies.chooseWorkspaceFolder();
    if (!chosen || chosen->isEmpty())
        return;
    const QString path = QDir::cleanPath(*chosen);
    AddedFolders::Appended appended;
    if (m_branchesWindowController) {
        appended = m_branchesWindowController->store()->addFolder(path);
    } else {
        appended = AddedFolders::append(*m_defaults, path);
        if (appended.added)
            refreshWorkspace();
    }
    // Said on the settings page, as a setting's own failure is; the folder stays added.
    if (appended.added && m_settings)
        m_settings->tookSave(appended.saveFailure);
}

void AppDelegate::refresh() {
    if (m_isManualRefreshRunning)
        return;
    if (m_branchesWindowController && m_branchesWindowController->window()->isVisible()) {
        BranchesStore* store = m_branchesWindowController->store();
        store->startScan(true);
        store->loadToolStorage(true);
        store->readDiskSpace();
    }
    m_isManualRefreshRunning = true;
    runDetached(runManualRefresh(this), "refreshing");
}

QCoro::Task<void> AppDelegate::runManualRefresh(QPointer<AppDelegate> self) {
    std::vector<QCoro::Task<void>> refreshes;
    refreshes.push_back(self->m_store->requestRefresh());
    refreshes.push_back(self->m_agentStore->refresh());
    refreshes.push_back(self->m_liveWork->refresh());
    co_await whenAll(std::move(refreshes));
    if (self)
        self->m_isManualRefreshRunning = false;
}

void AppDelegate::showLimits() {
    if (!m_panel) {
        showSettings();
        return;
    }
    m_panel->show();
    m_panel->raise();
    m_magnet->reveal();
}

void AppDelegate::routeNotification(const QString& categoryIdentifier, const QString& actionIdentifier) {
    const auto destination = AppNotificationRouter::destination(categoryIdentifier, actionIdentifier);
    if (!destination)
        return;
    switch (*destination) {
    case AppNotificationDestination::settings:
        showSettings();
        break;
    case AppNotificationDestination::limits:
        showLimits();
        break;
    case AppNotificationDestination::whatsNew:
        showWhatsNew();
        break;
    }
}

static_assert(AppDelegate::stopsWait < QuitWatchdog::deadline);

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    // Its time runs on a thread of its own: a main thread busy after this still ends in time.
    if (m_dependencies.watchesQuitRequests)
        QuitWatchdog::arm();
    if (m_workspaceRefresh)
        m_workspaceRefresh->cancel();
    // The updater replaces the application as soon as it has gone: nothing waits.
    if (m_updateController->isReplacementPrepared()) {
        runStops();
        return TerminateReply::now;
    }
    // The quit under way gives the one answer.
    if (m_isTerminationPending)
        return TerminateReply::later;
    m_isTerminationPending = true;
    runStops();
    runDetached(shutDown(this), "quitting");
    runDetached(watchQuit(this, m_clock, m_lifetime), "quitting");
    return TerminateReply::later;
}

void AppDelegate::runStops() {
    // A quit waits on no other Tallix: what needs a lock another holds is tried at the next start.
    FileLock::setWaitsEnded(true);
    m_leftoversStop.cancel();
    m_updateController->stop();
    m_liveWork->stop();
    m_usageLimitNotifications->stop();
    if (m_codexAttentionMonitor)
        m_codexAttentionMonitor->stop();
}

QCoro::Task<void> AppDelegate::shutDown(QPointer<AppDelegate> self) {
    std::vector<QCoro::Task<void>> stops;
    stops.push_back(stopUsage(self->m_store.get()));
    stops.push_back(self->m_agentStore->shutdown());
    if (self->m_branchesWindowController)
        stops.push_back(self->m_branchesWindowController->store()->finishRunForQuit());
    co_await whenAll(std::move(stops));
    if (!self)
        co_return;
    if (!self->m_hasRepliedToTermination)
        self->m_hasStoppedCleanly = true;
    self->replyToTermination();
}

QCoro::Task<void> AppDelegate::watchQuit(QPointer<AppDelegate> self, std::shared_ptr<Clock> clock,
                                         CancelToken token) {
    // A cancelled sleep counts as elapsed.
    co_await clock->sleep(QuitWatchdog::stretched(stopsWait), token);
    if (self)
        self->replyToTermination();
}

void AppDelegate::replyToTermination() {
    if (m_hasRepliedToTermination)
        return;
    m_hasRepliedToTermination = true;
    m_magnet->setPanel(nullptr);
    if (m_dependencies.terminate)
        m_dependencies.terminate();
}

void AppDelegate::quit() {
    if (applicationShouldTerminate() == TerminateReply::now)
        replyToTermination();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (m_panel && watched == m_panel.get() && event->type() == QEvent::Move)
        panelDidMove();
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::canRedock(const ScreenInfo& screen) const {
    const auto saved = m_settings->positions().value(screen.key);
    const auto origin = savedOrigin(*m_settings, screen.key, m_panel->height());
    if (!saved.edge || !origin)
        return false;
    const QRect docked =
        MagnetGeometry::dockedFrame(*saved.edge, origin->y(), m_panel->size(), screen.availableGeometry);
    return MagnetGeometry::isOuterEdge(*saved.edge, screen, docked, ScreenInfo::attached());
}

void AppDelegate::positionPanel(bool hasRealSize) {
    const QList<ScreenInfo> screens = ScreenInfo::attached();
    if (screens.isEmpty())
        return;
    ScreenInfo screen = screens.first();
    if (const auto last = m_settings->lastDisplayKey()) {
        for (const ScreenInfo& candidate : screens) {
            if (candidate.key == *last) {
                screen = candidate;
                break;
            }
        }
    }
    const auto origin = savedOrigin(*m_settings, screen.key, m_panel->height());
    if (m_settings->magnetEnabled() && origin && canRedock(screen)) {
        const MagnetEdge edge = *m_settings->positions().value(screen.key).edge;
        if (hasRealSize)
            m_magnet->dock(edge, origin->y() + m_panel->height(), screen, false);
        else
            m_panel->setGeometry(
                MagnetGeometry::dockedFrame(edge, origin->y(), m_panel->size(), screen.availableGeometry));
        return;
    }
    m_panel->setGeometry(PanelPositioner::frame(m_panel->size(), screen.availableGeometry, origin));
}

void AppDelegate::panelDidMove() {
    m_screenState->update(m_panel->screen());
}

void AppDelegate::panelDragDidEnd() {
    m_magnet->dragDidEnd();
    // Docking and undocking were reported by the magnet; a drop elsewhere is saved here. The
    // magnet's own moves and the content's growth never are: the place is the user's.
    const auto screen = m_magnet->panelScreen();
    if (!screen || m_magnet->edge())
        return;
    m_settings->setPosition(bottomLeft(m_panel->geometry()), std::nullopt, screen->key);
}

void AppDelegate::watchScreens() {
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &AppDelegate::displaysDidChange);
        connect(screen, &QScreen::availableGeometryChanged, this, &AppDelegate::displaysDidChange);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        displaysDidChange();
    });
    // Removal is reported before the screen leaves the list; look once it has.
    connect(qApp, &QGuiApplication::screenRemoved, this,
            [this] { QTimer::singleShot(0, this, &AppDelegate::displaysDidChange); });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &AppDelegate::displaysDidChange);
}

void AppDelegate::displaysDidChange() {
    if (!m_panel)
        return;
    m_screenState->update(m_panel->screen());
    const QList<ScreenInfo> screens = ScreenInfo::attached();
    if (m_magnet->edge()) {
        const auto docked = m_magnet->dockedScreen();
        if (docked &&
            !MagnetGeometry::isOuterEdge(*m_magnet->edge(), *docked, m_magnet->dockedFrame(), screens)) {
            m_magnet->undock();
        } else {
            m_magnet->panelDidResize(m_panel->size());
            return;
        }
    }
    if (screens.isEmpty())
        return;
    const auto frame = PanelPositioner::frameForStrandedPanel(
        m_panel->geometry(), screens, savedOrigin(*m_settings, screens.first().key, m_panel->height()));
    if (frame)
        m_panel->setGeometry(*frame);
}

} // namespace tallix
