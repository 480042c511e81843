#include "ui/hud/MagnetController.h"

#include <QCursor>
#include <QEasingCurve>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QWidget>

#include "ui/hud/MagnetGeometry.h"

namespace tallix {

MagnetController::MagnetController(bool isEnabled, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), pointerLocation([] { return QCursor::pos(); }), m_clock(std::move(clock)),
      m_isEnabled(isEnabled) {}

MagnetController::~MagnetController() = default;

void MagnetController::dragDidBegin() {
    m_isDragging = true;
    cancelHide();
}

void MagnetController::dragDidEnd() {
    m_isDragging = false;
    if (!m_panel)
        return;
    std::optional<ScreenInfo> screen = panelScreen();
    if (!screen) {
        // Dropped where no display shows it: judged against the primary display.
        const QList<ScreenInfo> all = screens();
        if (all.isEmpty())
            return;
        screen = all.first();
    }
    const QRect frame = m_panel->geometry();
    if (m_isEnabled) {
        if (const auto edge = MagnetGeometry::outerEdgeToDock(frame, *screen, screens())) {
            dock(*edge, maxY(frame), *screen, true);
            return;
        }
    }
    if (!m_edge)
        return;
    m_edge.reset();
    m_dockedDisplayKey.reset();
    cancelHide();
    m_pollTimer.reset();
    m_edgeWatch.reset();
    report(std::nullopt, frame, *screen);
}

void MagnetController::dock(MagnetEdge edge, int bottom, const ScreenInfo& screen, bool animated) {
    if (!m_panel || !m_isEnabled)
        return;
    m_edge = edge;
    m_dockedDisplayKey = screen.key;
    m_dockedBottom = bottom;
    const QSize size = m_panel->size();
    m_dockedFrame = MagnetGeometry::dockedFrame(edge, bottom - size.height(), size, screen.availableGeometry);
    m_isRevealed = true;
    move(m_dockedFrame, animated);
    report(edge, m_dockedFrame, screen);
    watchPointer();
    scheduleHide();
}

void MagnetController::undock() {
    if (!m_edge)
        return;
    const bool wasRevealed = m_isRevealed;
    const std::optional<ScreenInfo> screen = dockedScreen();
    m_edge.reset();
    m_dockedDisplayKey.reset();
    cancelHide();
    m_pollTimer.reset();
    m_edgeWatch.reset();
    if (!m_panel)
        return;
    if (!wasRevealed)
        move(m_dockedFrame, true);
    m_isRevealed = true;
    if (screen)
        report(std::nullopt, m_dockedFrame, *screen);
}

void MagnetController::panelDidResize(QSize size) {
    if (!m_panel || !m_edge)
        return;
    const std::optional<ScreenInfo> screen = dockedScreen();
    if (!screen)
        return;
    bool reports;
    if (!m_dockedDisplayKey) {
        m_dockedDisplayKey = screen->key;
        reports = true;
    } else {
        // After the docked display is gone, the frame placed on another one is not remembered.
        reports = screen->key == *m_dockedDisplayKey;
    }
    m_dockedFrame =
        MagnetGeometry::dockedFrame(*m_edge, m_dockedBottom - size.height(), size, screen->availableGeometry);
    const QRect target =
        m_isRevealed ? m_dockedFrame : MagnetGeometry::hiddenFrame(*m_edge, m_dockedFrame, screen->geometry);
    stopAnimation();
    m_isMovingPanel = true;
    m_panel->setGeometry(target);
    m_isMovingPanel = false;
    // The display may have moved or changed size under the watched edge.
    if (!m_isRevealed)
        m_edgeWatch.reset();
    watchPointer();
    if (reports)
        report(m_edge, m_dockedFrame, *screen);
}

void MagnetController::reveal() {
    if (!m_panel || !m_edge || m_isRevealed)
        return;
    m_isRevealed = true;
    move(m_dockedFrame, true);
    watchPointer();
    scheduleHide();
}

void MagnetController::handlePointer(QPoint pointer) {
    if (!m_edge || !m_panel)
        return;
    const std::optional<ScreenInfo> screen = dockedScreen();
    if (!screen)
        return;
    if (m_isRevealed) {
        if (holdsPanel(pointer)) {
            cancelHide();
        } else if (!m_hideTimer) {
            scheduleHide();
        }
    } else if (MagnetGeometry::isInEdgeZone(pointer, *m_edge, screen->geometry)) {
        reveal();
    }
}

void MagnetController::hide() {
    if (!m_panel || !m_edge || !m_isRevealed || m_isDragging)
        return;
    const std::optional<ScreenInfo> screen = dockedScreen();
    if (!screen)
        return;
    if (holdsPanel(pointerLocation())) {
        scheduleHide();
        return;
    }
    m_isRevealed = false;
    move(MagnetGeometry::hiddenFrame(*m_edge, m_dockedFrame, screen->geometry), true);
    watchPointer();
}

void MagnetController::pointerDidEnter() {
    m_pointerAtLeave.reset();
    if (!m_edge || !m_panel)
        return;
    // Only the sliver can be entered while hidden: the pointer is at the edge.
    if (!m_isRevealed)
        reveal();
    else
        cancelHide();
}

void MagnetController::pointerDidLeave() {
    m_pointerAtLeave = pointerLocation();
    if (m_edge && m_panel && m_isRevealed && !m_isDragging && !m_hideTimer)
        scheduleHide();
}

bool MagnetController::holdsPanel(QPoint pointer) const {
    if (keepsRevealed())
        return true;
    // Inside the panel the position is live; a position unchanged since the pointer
    // left may be stale, and the leave is the better witness.
    if (pointerFreezesOutsideOurWindows && m_pointerAtLeave && pointer == *m_pointerAtLeave)
        return false;
    return MagnetGeometry::nearZone(m_dockedFrame).contains(pointer);
}

bool MagnetController::isXWaylandSession() {
    return QGuiApplication::platformName() == QLatin1String("xcb") &&
           (qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
            !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
}

std::optional<ScreenInfo> MagnetController::dockedScreen() const {
    const QList<ScreenInfo> all = screens();
    if (m_dockedDisplayKey) {
        for (const ScreenInfo& screen : all) {
            if (screen.key == *m_dockedDisplayKey)
                return screen;
        }
    }
    if (auto screen = panelScreen())
        return screen;
    if (!all.isEmpty())
        return all.first();
    return std::nullopt;
}

std::optional<ScreenInfo> MagnetController::panelScreen() const {
    if (!m_panel)
        return std::nullopt;
    const QRect frame = m_panel->geometry();
    std::optional<ScreenInfo> best;
    qint64 bestArea = 0;
    for (const ScreenInfo& screen : screens()) {
        const QRect overlap = screen.geometry.intersected(frame);
        const qint64 area = qint64(overlap.width()) * overlap.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

void MagnetController::move(QRect frame, bool animated) {
    m_isMovingPanel = true;
    const int generation = ++m_moveGeneration;
    stopAnimation();
    if (!animated || animationDuration.count() <= 0) {
        m_panel->setGeometry(frame);
        m_isMovingPanel = false;
        return;
    }
    auto* animation = new QPropertyAnimation(m_panel, "geometry", m_panel);
    m_animation = animation;
    animation->setDuration(static_cast<int>(animationDuration.count()));
    animation->setEasingCurve(slideCurve());
    animation->setEndValue(frame);
    connect(animation, &QPropertyAnimation::finished, this, [this, generation] {
        if (generation == m_moveGeneration)
            m_isMovingPanel = false;
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MagnetController::stopAnimation() {
    // Stopping deletes it; a later move must not race an earlier slide.
    if (m_animation)
        m_animation->stop();
}

QEasingCurve MagnetController::slideCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

void MagnetController::watchPointer() {
    if (!m_edge)
        return;
    if (m_isRevealed) {
        m_edgeWatch.reset();
        startPolling();
        return;
    }
    if (!m_edgeWatch) {
        const std::optional<ScreenInfo> screen = dockedScreen();
        if (screen && watchEdge) {
            const QPointer<MagnetController> self(this);
            m_edgeWatch = watchEdge(*m_edge, screen->geometry, [self] {
                if (self && !self->m_isRevealed)
                    self->reveal();
            });
        }
    }
    // Nothing polls a hidden panel whose edge is watched: the process sleeps meanwhile.
    if (m_edgeWatch)
        m_pollTimer.reset();
    else
        startPolling();
}

void MagnetController::startPolling() {
    if (m_pollTimer)
        return;
    m_pollTimer = m_clock->startTimer(pollInterval, true, this, [this] { handlePointer(pointerLocation()); });
}

void MagnetController::scheduleHide() {
    cancelHide();
    m_hideTimer = m_clock->startTimer(hideDelay, false, this, [this] {
        m_firedHideTimer = std::move(m_hideTimer);
        hide();
    });
}

void MagnetController::cancelHide() {
    m_hideTimer.reset();
}

void MagnetController::report(std::optional<MagnetEdge> edge, QRect frame, const ScreenInfo& screen) {
    if (onDockingChanged)
        onDockingChanged(edge, frame, screen);
}

} // namespace tallix
