#include "ui/hud/MagnetController.h"

#include <QCursor>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QWidget>

#include "ui/hud/MagnetGeometry.h"

namespace tallix {

MagnetController::MagnetController(bool isEnabled, std::shared_ptr<Clock> clock, QObject* parent)
    : QObject(parent), pointerLocation([] { return QCursor::pos(); }), clock_(std::move(clock)),
      isEnabled_(isEnabled) {}

MagnetController::~MagnetController() = default;

void MagnetController::dragDidBegin() {
    isDragging_ = true;
    cancelHide();
}

void MagnetController::dragDidEnd() {
    isDragging_ = false;
    if (!panel_) return;
    std::optional<ScreenInfo> screen = panelScreen();
    if (!screen) {
        // Dropped where no display shows it: judged against the primary display.
        const QList<ScreenInfo> all = screens();
        if (all.isEmpty()) return;
        screen = all.first();
    }
    const QRect frame = panel_->geometry();
    if (isEnabled_) {
        if (const auto edge = MagnetGeometry::outerEdgeToDock(frame, *screen, screens())) {
            dock(*edge, frame.y(), *screen, true);
            return;
        }
    }
    if (!edge_) return;
    edge_.reset();
    dockedDisplayKey_.reset();
    cancelHide();
    pollTimer_.reset();
    report(std::nullopt, frame, *screen);
}

void MagnetController::dock(MagnetEdge edge, int y, const ScreenInfo& screen, bool animated) {
    if (!panel_ || !isEnabled_) return;
    edge_ = edge;
    dockedDisplayKey_ = screen.key;
    dockedY_ = y;
    dockedFrame_ = MagnetGeometry::dockedFrame(edge, y, panel_->size(), screen.availableGeometry);
    isRevealed_ = true;
    move(dockedFrame_, animated);
    report(edge, dockedFrame_, screen);
    startPolling();
    scheduleHide();
}

void MagnetController::undock() {
    if (!edge_) return;
    const bool wasRevealed = isRevealed_;
    const std::optional<ScreenInfo> screen = dockedScreen();
    edge_.reset();
    dockedDisplayKey_.reset();
    cancelHide();
    pollTimer_.reset();
    if (!panel_) return;
    if (!wasRevealed) move(dockedFrame_, true);
    isRevealed_ = true;
    if (screen) report(std::nullopt, dockedFrame_, *screen);
}

void MagnetController::panelDidResize(QSize size) {
    if (!panel_ || !edge_) return;
    const std::optional<ScreenInfo> screen = dockedScreen();
    if (!screen) return;
    bool reports;
    if (!dockedDisplayKey_) {
        dockedDisplayKey_ = screen->key;
        reports = true;
    } else {
        // After the docked display is gone, the frame placed on another one is not remembered.
        reports = screen->key == *dockedDisplayKey_;
    }
    dockedFrame_ = MagnetGeometry::dockedFrame(*edge_, dockedY_, size, screen->availableGeometry);
    const QRect target = isRevealed_ ? dockedFrame_ : MagnetGeometry::hiddenFrame(*edge_, dockedFrame_, screen->geometry);
    stopAnimation();
    isMovingPanel_ = true;
    panel_->setGeometry(target);
    isMovingPanel_ = false;
    if (reports) report(edge_, dockedFrame_, *screen);
}

void MagnetController::reveal() {
    if (!panel_ || !edge_ || isRevealed_) return;
    isRevealed_ = true;
    move(dockedFrame_, true);
    scheduleHide();
}

void MagnetController::handlePointer(QPoint pointer) {
    if (!edge_ || !panel_) return;
    const std::optional<ScreenInfo> screen = dockedScreen();
    if (!screen) return;
    if (isRevealed_) {
        if (MagnetGeometry::nearZone(dockedFrame_).contains(pointer) || keepsRevealed()) {
            cancelHide();
        } else if (!hideTimer_) {
            scheduleHide();
        }
    } else if (MagnetGeometry::isInEdgeZone(pointer, *edge_, screen->geometry)) {
        reveal();
    }
}

void MagnetController::hide() {
    if (!panel_ || !edge_ || !isRevealed_ || isDragging_) return;
    const std::optional<ScreenInfo> screen = dockedScreen();
    if (!screen) return;
    if (MagnetGeometry::nearZone(dockedFrame_).contains(pointerLocation()) || keepsRevealed()) {
        scheduleHide();
        return;
    }
    isRevealed_ = false;
    move(MagnetGeometry::hiddenFrame(*edge_, dockedFrame_, screen->geometry), true);
}

std::optional<ScreenInfo> MagnetController::dockedScreen() const {
    const QList<ScreenInfo> all = screens();
    if (dockedDisplayKey_) {
        for (const ScreenInfo& screen : all) {
            if (screen.key == *dockedDisplayKey_) return screen;
        }
    }
    if (auto screen = panelScreen()) return screen;
    if (!all.isEmpty()) return all.first();
    return std::nullopt;
}

std::optional<ScreenInfo> MagnetController::panelScreen() const {
    if (!panel_) return std::nullopt;
    const QRect frame = panel_->geometry();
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
    isMovingPanel_ = true;
    const int generation = ++moveGeneration_;
    stopAnimation();
    if (!animated || animationDuration.count() <= 0) {
        panel_->setGeometry(frame);
        isMovingPanel_ = false;
        return;
    }
    auto* animation = new QPropertyAnimation(panel_, "geometry", panel_);
    animation_ = animation;
    animation->setDuration(static_cast<int>(animationDuration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setEndValue(frame);
    connect(animation, &QPropertyAnimation::finished, this, [this, generation] {
        if (generation == moveGeneration_) isMovingPanel_ = false;
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MagnetController::stopAnimation() {
    // Stopping deletes it; a later move must not race an earlier slide.
    if (animation_) animation_->stop();
}

void MagnetController::startPolling() {
    if (pollTimer_) return;
    pollTimer_ = clock_->startTimer(pollInterval, true, this, [this] { handlePointer(pointerLocation()); });
}

void MagnetController::scheduleHide() {
    cancelHide();
    hideTimer_ = clock_->startTimer(hideDelay, false, this, [this] {
        firedHideTimer_ = std::move(hideTimer_);
        hide();
    });
}

void MagnetController::cancelHide() { hideTimer_.reset(); }

void MagnetController::report(std::optional<MagnetEdge> edge, QRect frame, const ScreenInfo& screen) {
    if (onDockingChanged) onDockingChanged(edge, frame, screen);
}

} // namespace tallix
