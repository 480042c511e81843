#include "app/AppDelegate.h"

#include <csignal>

#include <QApplication>
#include <QMoveEvent>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include "core/settings/HUDSettings.h"
#include "platform/LaunchAtLoginController.h"
#include "platform/UnixSignalWatcher.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hud/MagnetController.h"
#include "ui/hud/MagnetGeometry.h"
#include "ui/hud/PanelPositioner.h"
#include "ui/hud/PanelScreenState.h"
#include "ui/hud/QuitKeyFilter.h"
#include "ui/hud/ScreenInfo.h"

namespace tallix {

namespace {

std::optional<QPoint> savedOrigin(const HUDSettings& settings, const QString& key) {
    if (const auto point = settings.position(key))
        return point->toPoint();
    return std::nullopt;
}

} // namespace

AppDelegate::AppDelegate(LaunchOptions options, QObject* parent) : QObject(parent), m_options(options) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    m_screenState = std::make_unique<PanelScreenState>(primary ? primary->availableGeometry().height()
                                                               : PanelScreenState::fallbackHeight);
    m_defaults = HUDSettings::standardDefaults();
    m_settings = std::make_unique<HUDSettings>(m_defaults);
    m_magnet = std::make_unique<MagnetController>(m_settings->magnetEnabled());
    m_launchAtLogin = std::make_unique<LaunchAtLoginController>(nullptr, m_defaults.get());

    m_signalWatcher = std::make_unique<UnixSignalWatcher>(QList<int>{SIGTERM, SIGINT});
    connect(m_signalWatcher.get(), &UnixSignalWatcher::received, this, [this] { quit(); });
    m_quitKeys = std::make_unique<QuitKeyFilter>();
    connect(m_quitKeys.get(), &QuitKeyFilter::quitRequested, this, [this] { quit(); });
}

AppDelegate::~AppDelegate() {
    // The magnet refers to the panel; drop its timers before the panel goes.
    m_magnet.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    m_panel = std::make_unique<HUDPanel>(new QWidget);
    m_magnet->setPanel(m_panel.get());
    m_magnet->onDockingChanged = [this](std::optional<MagnetEdge> edge, QRect frame,
                                        const ScreenInfo& screen) {
        m_settings->setPosition(QPointF(frame.topLeft()), edge, screen.key);
    };
    connect(m_panel.get(), &HUDPanel::pointerEntered, m_magnet.get(), &MagnetController::pointerDidEnter);
    connect(m_panel.get(), &HUDPanel::pointerLeft, m_magnet.get(), &MagnetController::pointerDidLeave);
    m_compositing = CompositingMonitor::forApplication();
    m_panel->setCompositing(m_compositing->isCompositing());
    connect(m_compositing.get(), &CompositingMonitor::compositingChanged, m_panel.get(),
            &HUDPanel::setCompositing);
    connect(m_panel.get(), &HUDPanel::dragStateChanged, this, [this](bool dragging) {
        if (dragging)
            m_magnet->dragDidBegin();
        else
            m_magnet->dragDidEnd();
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

    positionPanel();
    m_screenState->update(m_panel->screen());
    watchScreens();
    m_panel->show();
    // No main window, settings or What's New window exists yet; m_options chooses among them once they do.
}

void AppDelegate::quit() {
    if (m_isTerminationPending)
        return;
    m_isTerminationPending = true;
    m_magnet->setPanel(nullptr);
    QCoreApplication::exit(0);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (m_panel && watched == m_panel.get() && event->type() == QEvent::Move)
        panelDidMove();
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::canRedock(const ScreenInfo& screen) const {
    const auto saved = m_settings->positions().value(screen.key);
    if (!saved.edge)
        return false;
    const QRect docked = MagnetGeometry::dockedFrame(*saved.edge, static_cast<int>(saved.y), m_panel->size(),
                                                     screen.availableGeometry);
    return MagnetGeometry::isOuterEdge(*saved.edge, screen, docked, ScreenInfo::attached());
}

void AppDelegate::positionPanel() {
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
    const auto origin = savedOrigin(*m_settings, screen.key);
    if (m_settings->magnetEnabled() && origin && canRedock(screen)) {
        m_magnet->dock(*m_settings->positions().value(screen.key).edge, origin->y(), screen, false);
        return;
    }
    m_panel->setGeometry(PanelPositioner::frame(m_panel->size(), screen.availableGeometry, origin));
}

void AppDelegate::panelDidMove() {
    const auto screen = m_magnet->panelScreen();
    m_screenState->update(m_panel->screen());
    if (!screen || m_magnet->isMovingPanel() || m_magnet->edge())
        return;
    m_settings->setPosition(QPointF(m_panel->pos()), std::nullopt, screen->key);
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
    const auto frame = PanelPositioner::frameForStrandedPanel(m_panel->geometry(), screens,
                                                              savedOrigin(*m_settings, screens.first().key));
    if (frame)
        m_panel->setGeometry(*frame);
}

} // namespace tallix
