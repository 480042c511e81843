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
    if (const auto point = settings.position(key)) return point->toPoint();
    return std::nullopt;
}

} // namespace

AppDelegate::AppDelegate(LaunchOptions options, QObject* parent) : QObject(parent), options_(options) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    screenState_ = std::make_unique<PanelScreenState>(primary ? primary->availableGeometry().height()
                                                              : PanelScreenState::fallbackHeight);
    defaults_ = HUDSettings::standardDefaults();
    settings_ = std::make_unique<HUDSettings>(defaults_);
    magnet_ = std::make_unique<MagnetController>(settings_->magnetEnabled());
    launchAtLogin_ = std::make_unique<LaunchAtLoginController>(nullptr, defaults_.get());

    signalWatcher_ = std::make_unique<UnixSignalWatcher>(QList<int>{SIGTERM, SIGINT});
    connect(signalWatcher_.get(), &UnixSignalWatcher::received, this, [this] { quit(); });
    quitKeys_ = std::make_unique<QuitKeyFilter>();
    connect(quitKeys_.get(), &QuitKeyFilter::quitRequested, this, [this] { quit(); });
}

AppDelegate::~AppDelegate() {
    // The magnet refers to the panel; drop its timers before the panel goes.
    magnet_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    panel_ = std::make_unique<HUDPanel>(new QWidget);
    magnet_->setPanel(panel_.get());
    magnet_->onDockingChanged = [this](std::optional<MagnetEdge> edge, QRect frame, const ScreenInfo& screen) {
        settings_->setPosition(QPointF(frame.topLeft()), edge, screen.key);
    };
    connect(panel_.get(), &HUDPanel::dragStateChanged, this, [this](bool dragging) {
        if (dragging)
            magnet_->dragDidBegin();
        else
            magnet_->dragDidEnd();
    });
    connect(settings_.get(), &HUDSettings::magnetEnabledChanged, this, [this] {
        const bool enabled = settings_->magnetEnabled();
        const bool changed = enabled != magnet_->isEnabled();
        magnet_->setEnabled(enabled);
        if (changed && !enabled) magnet_->undock();
    }, Qt::QueuedConnection);
    panel_->installEventFilter(this);

    positionPanel();
    screenState_->update(panel_->screen());
    watchScreens();
    panel_->show();
    // No main window, settings or What's New window exists yet; options_ chooses among them once they do.
}

void AppDelegate::quit() {
    if (isTerminationPending_) return;
    isTerminationPending_ = true;
    magnet_->setPanel(nullptr);
    QCoreApplication::exit(0);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (panel_ && watched == panel_.get() && event->type() == QEvent::Move) panelDidMove();
    return QObject::eventFilter(watched, event);
}

bool AppDelegate::canRedock(const ScreenInfo& screen) const {
    const auto saved = settings_->positions().value(screen.key);
    if (!saved.edge) return false;
    const QRect docked = MagnetGeometry::dockedFrame(*saved.edge, static_cast<int>(saved.y), panel_->size(),
                                                     screen.availableGeometry);
    return MagnetGeometry::isOuterEdge(*saved.edge, screen, docked, ScreenInfo::attached());
}

void AppDelegate::positionPanel() {
    const QList<ScreenInfo> screens = ScreenInfo::attached();
    if (screens.isEmpty()) return;
    ScreenInfo screen = screens.first();
    if (const auto last = settings_->lastDisplayKey()) {
        for (const ScreenInfo& candidate : screens) {
            if (candidate.key == *last) {
                screen = candidate;
                break;
            }
        }
    }
    const auto origin = savedOrigin(*settings_, screen.key);
    if (settings_->magnetEnabled() && origin && canRedock(screen)) {
        magnet_->dock(*settings_->positions().value(screen.key).edge, origin->y(), screen, false);
        return;
    }
    panel_->setGeometry(PanelPositioner::frame(panel_->size(), screen.availableGeometry, origin));
}

void AppDelegate::panelDidMove() {
    const auto screen = magnet_->panelScreen();
    screenState_->update(panel_->screen());
    if (!screen || magnet_->isMovingPanel() || magnet_->edge()) return;
    settings_->setPosition(QPointF(panel_->pos()), std::nullopt, screen->key);
}

void AppDelegate::watchScreens() {
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, this, &AppDelegate::displaysDidChange);
        connect(screen, &QScreen::availableGeometryChanged, this, &AppDelegate::displaysDidChange);
    };
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        displaysDidChange();
    });
    // Removal is reported before the screen leaves the list; look once it has.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] {
        QTimer::singleShot(0, this, &AppDelegate::displaysDidChange);
    });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &AppDelegate::displaysDidChange);
}

void AppDelegate::displaysDidChange() {
    if (!panel_) return;
    screenState_->update(panel_->screen());
    const QList<ScreenInfo> screens = ScreenInfo::attached();
    if (magnet_->edge()) {
        const auto docked = magnet_->dockedScreen();
        if (docked && !MagnetGeometry::isOuterEdge(*magnet_->edge(), *docked, magnet_->dockedFrame(), screens)) {
            magnet_->undock();
        } else {
            magnet_->panelDidResize(panel_->size());
            return;
        }
    }
    if (screens.isEmpty()) return;
    const auto frame = PanelPositioner::frameForStrandedPanel(panel_->geometry(), screens,
                                                              savedOrigin(*settings_, screens.first().key));
    if (frame) panel_->setGeometry(*frame);
}

} // namespace tallix
