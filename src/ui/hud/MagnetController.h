#pragma once
// Docks the HUD panel to the left or right edge of a display and slides it out
// of the way: 0.6 s after the pointer leaves it only a 2-pixel sliver stays on
// screen, and it slides back when the pointer presses against that edge.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QRect>

#include "core/async/Clock.h"
#include "core/settings/MagnetEdge.h"
#include "ui/hud/ScreenInfo.h"

class QPropertyAnimation;
class QWidget;

namespace tallix {

class MagnetController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds hideDelay{600};
    static constexpr std::chrono::milliseconds pollInterval{80};

    explicit MagnetController(bool isEnabled, std::shared_ptr<Clock> clock = Clock::live(),
                              QObject* parent = nullptr);
    ~MagnetController() override;

    // Told the docked edge (none when undocked), the frame to remember and its display.
    std::function<void(std::optional<MagnetEdge>, QRect, const ScreenInfo&)> onDockingChanged;
    // While true the docked panel is not hidden.
    std::function<bool()> keepsRevealed = [] { return false; };
    std::function<QPoint()> pointerLocation;
    // Every attached display, the primary one first.
    std::function<QList<ScreenInfo>()> screens = &ScreenInfo::attached;
    // Slides take this long; zero moves at once.
    std::chrono::milliseconds animationDuration{200};

    void setPanel(QWidget* panel) { panel_ = panel; }
    QWidget* panel() const { return panel_; }

    std::optional<MagnetEdge> edge() const { return edge_; }
    bool isRevealed() const { return isRevealed_; }
    // The magnet itself is moving the panel: such moves are not the user's.
    bool isMovingPanel() const { return isMovingPanel_; }
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }
    QRect dockedFrame() const { return dockedFrame_; }
    std::optional<QString> dockedDisplayKey() const { return dockedDisplayKey_; }
    bool isPolling() const { return pollTimer_ != nullptr; }

    void dragDidBegin();
    void dragDidEnd();
    // y is the top of the panel asked for, kept inside the visible frame.
    void dock(MagnetEdge edge, int y, const ScreenInfo& screen, bool animated);
    void undock();
    void panelDidResize(QSize size);
    void reveal();
    void handlePointer(QPoint pointer);
    void hide();

    // The display the panel is docked to; else the one it is on; else the primary one.
    std::optional<ScreenInfo> dockedScreen() const;
    // The display holding most of the panel.
    std::optional<ScreenInfo> panelScreen() const;

private:
    void move(QRect frame, bool animated);
    void stopAnimation();
    void startPolling();
    void scheduleHide();
    void cancelHide();
    void report(std::optional<MagnetEdge> edge, QRect frame, const ScreenInfo& screen);

    std::shared_ptr<Clock> clock_;
    QPointer<QWidget> panel_;
    std::optional<MagnetEdge> edge_;
    bool isRevealed_ = true;
    bool isMovingPanel_ = false;
    bool isEnabled_;
    bool isDragging_ = false;
    QRect dockedFrame_;
    int dockedY_ = 0;
    std::optional<QString> dockedDisplayKey_;
    std::unique_ptr<ClockTimer> hideTimer_;
    // A fired one-shot timer is kept until the next one fires, so none is destroyed
    // from inside its own callback.
    std::unique_ptr<ClockTimer> firedHideTimer_;
    std::unique_ptr<ClockTimer> pollTimer_;
    int moveGeneration_ = 0;
    QPointer<QPropertyAnimation> animation_;
};

} // namespace tallix
