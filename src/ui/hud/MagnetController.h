#pragma once
// Docks the HUD panel to the left or right edge of a display and slides it out
// of the way: 0.6 s after the pointer leaves it only a 2-pixel sliver stays on
// screen, and it slides back when the pointer presses against that edge.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QRect>

#include "core/async/Clock.h"
#include "core/settings/MagnetEdge.h"
#include "ui/hud/ScreenInfo.h"
#include "ui/hud/X11EdgeWatch.h"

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
    // What a hidden panel waits on instead of polling: told the docked edge and its display's
    // full frame, it calls back when the pointer touches that edge, until dropped. Where it
    // returns null the pointer is polled as while revealed.
    using EdgeWatchFactory =
        std::function<std::unique_ptr<QObject>(MagnetEdge, QRect fullFrame, std::function<void()> touched)>;
    EdgeWatchFactory watchEdge = &X11EdgeWatch::make;
    // Slides take this long; zero moves at once.
    std::chrono::milliseconds animationDuration{200};
    // The reported pointer position stops while the pointer is outside our windows
    // (X11 through XWayland: native Wayland windows hide the pointer from X clients).
    // A pointer that left the panel and has not been seen since is then taken as away.
    bool pointerFreezesOutsideOurWindows = isXWaylandSession();

    void setPanel(QWidget* panel) { m_panel = panel; }
    QWidget* panel() const { return m_panel; }

    std::optional<MagnetEdge> edge() const { return m_edge; }
    bool isRevealed() const { return m_isRevealed; }
    // The magnet itself is moving the panel: such moves are not the user's.
    bool isMovingPanel() const { return m_isMovingPanel; }
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }
    QRect dockedFrame() const { return m_dockedFrame; }
    std::optional<QString> dockedDisplayKey() const { return m_dockedDisplayKey; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    bool isWatchingEdge() const { return m_edgeWatch != nullptr; }
    // The slide's ease-out: a cubic Bezier through (0, 0) and (0.58, 1).
    static QEasingCurve slideCurve();

    void dragDidBegin();
    void dragDidEnd();
    // bottom is where the panel's bottom edge is asked to be (just past its last row); it is
    // kept for later sizes, so a resize keeps the bottom, and the frame stays inside the
    // visible frame.
    void dock(MagnetEdge edge, int bottom, const ScreenInfo& screen, bool animated);
    void undock();
    void panelDidResize(QSize size);
    void reveal();
    void handlePointer(QPoint pointer);
    void hide();
    // The panel's own crossing events: they drive reveal and hide where the polled
    // position goes stale; the poll stays as the fallback.
    void pointerDidEnter();
    void pointerDidLeave();

    // The display the panel is docked to; else the one it is on; else the primary one.
    std::optional<ScreenInfo> dockedScreen() const;
    // The display holding most of the panel.
    std::optional<ScreenInfo> panelScreen() const;

    static bool isXWaylandSession();

  private:
    void move(QRect frame, bool animated);
    void stopAnimation();
    void startPolling();
    // Hidden: the edge is watched, or polled where it cannot be watched. Revealed: polled.
    void watchPointer();
    void scheduleHide();
    void cancelHide();
    void report(std::optional<MagnetEdge> edge, QRect frame, const ScreenInfo& screen);
    // In the near zone, or kept revealed by the hover card.
    bool holdsPanel(QPoint pointer) const;

    std::shared_ptr<Clock> m_clock;
    QPointer<QWidget> m_panel;
    std::optional<MagnetEdge> m_edge;
    bool m_isRevealed = true;
    bool m_isMovingPanel = false;
    bool m_isEnabled;
    bool m_isDragging = false;
    QRect m_dockedFrame;
    int m_dockedBottom = 0;
    std::optional<QString> m_dockedDisplayKey;
    std::unique_ptr<ClockTimer> m_hideTimer;
    // A fired one-shot timer is kept until the next one fires, so none is destroyed
    // from inside its own callback.
    std::unique_ptr<ClockTimer> m_firedHideTimer;
    std::unique_ptr<ClockTimer> m_pollTimer;
    std::unique_ptr<QObject> m_edgeWatch;
    int m_moveGeneration = 0;
    // Where the pointer was reported when it left the panel.
    std::optional<QPoint> m_pointerAtLeave;
    QPointer<QPropertyAnimation> m_animation;
};

} // namespace tallix
