#include <gtest/gtest.h>

#include <QPropertyAnimation>
#include <QWidget>

#include "core/async/VirtualClock.h"
#include "ui/hud/MagnetController.h"

namespace tallix {
namespace {

using namespace std::chrono_literals;

struct Report {
    std::optional<MagnetEdge> edge;
    QRect frame;
    QString screen;
};

class MagnetControllerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        panel.setGeometry(600, 300, 292, 260);
        magnet.animationDuration = 0ms;
        magnet.screens = [this] { return screens; };
        magnet.pointerLocation = [this] { return pointer; };
        magnet.onDockingChanged = [this](std::optional<MagnetEdge> edge, QRect frame,
                                         const ScreenInfo& screen) {
            reports.append({edge, frame, screen.key});
        };
        // The pointer is polled while hidden, as where the edge cannot be watched.
        magnet.watchEdge = nullptr;
        magnet.setPanel(&panel);
    }

    void dropAt(QPoint origin) {
        magnet.dragDidBegin();
        panel.move(origin);
        magnet.dragDidEnd();
    }

    // One 1440 x 900 display whose top 25 pixels are a bar.
    QList<ScreenInfo> screens{{"eDP-1", {0, 0, 1440, 900}, {0, 25, 1440, 875}}};
    QPoint pointer{700, 400};
    QWidget panel;
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(QDateTime::currentDateTimeUtc());
    MagnetController magnet{true, clock};
    QList<Report> reports;
};

TEST_F(MagnetControllerTest, DockedPanelHidesAfterTheDelayAndRevealsAtTheEdge) {
    dropAt({20, 300});
    ASSERT_EQ(magnet.edge(), MagnetEdge::left);
    EXPECT_EQ(panel.geometry(), QRect(0, 300, 292, 260));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].edge, MagnetEdge::left);
    EXPECT_EQ(reports[0].frame, QRect(0, 300, 292, 260));
    EXPECT_EQ(reports[0].screen, "eDP-1");

    // The pointer is still near the panel: it stays.
    pointer = {300, 400};
    clock->advance(2s);
    EXPECT_TRUE(magnet.isRevealed());

    pointer = {800, 400};
    clock->advance(599ms); // the poll schedules the hide at the next step
    clock->advance(600ms);
    EXPECT_FALSE(magnet.isRevealed());
    EXPECT_EQ(panel.geometry(), QRect(-290, 300, 292, 260));

    pointer = {2, 500};
    clock->advance(200ms);
    EXPECT_FALSE(magnet.isRevealed());
    pointer = {1, 500};
    clock->advance(80ms);
    EXPECT_TRUE(magnet.isRevealed());
    EXPECT_EQ(panel.geometry(), QRect(0, 300, 292, 260));
    EXPECT_EQ(reports.size(), 1); // hiding and revealing are not new positions
}

// Stands for the window system's edge watch: records what it watches until dropped.
struct EdgeWatchLog {
    int armed = 0;
    int live = 0;
    std::optional<MagnetEdge> edge;
    QRect frame;
    std::function<void()> touch;
};

class FakeEdgeWatch : public QObject {
  public:
    explicit FakeEdgeWatch(EdgeWatchLog& log) : m_log(log) { ++m_log.live; }
    ~FakeEdgeWatch() override {
        --m_log.live;
        m_log.touch = nullptr;
    }

  private:
    EdgeWatchLog& m_log;
};

TEST_F(MagnetControllerTest, AHiddenPanelWaitsOnItsEdgeWithoutPolling) {
    EdgeWatchLog log;
    magnet.watchEdge = [&](MagnetEdge edge, QRect frame, std::function<void()> touched) {
        ++log.armed;
        log.edge = edge;
        log.frame = frame;
        auto watch = std::make_unique<FakeEdgeWatch>(log);
        log.touch = std::move(touched);
        return watch;
    };
    dropAt({20, 300});
    EXPECT_TRUE(magnet.isPolling()); // revealed: the pointer decides when it hides
    EXPECT_EQ(log.live, 0);
    pointer = {800, 400};
    clock->advance(700ms);
    ASSERT_FALSE(magnet.isRevealed());
    EXPECT_FALSE(magnet.isPolling());
    EXPECT_EQ(log.live, 1);
    EXPECT_EQ(log.edge, MagnetEdge::left);
    EXPECT_EQ(log.frame, QRect(0, 0, 1440, 900));
    // Nothing is due while the pointer stays away: the process sleeps.
    EXPECT_EQ(clock->pendingCount(), 0);
    pointer = {1, 500}; // not asked for: only the watch reveals
    clock->advance(10s);
    EXPECT_FALSE(magnet.isRevealed());

    const std::function<void()> touch = log.touch; // the watch goes while it is called
    touch();
    EXPECT_TRUE(magnet.isRevealed());
    EXPECT_EQ(panel.geometry(), QRect(0, 300, 292, 260));
    EXPECT_EQ(log.live, 0);
    EXPECT_TRUE(magnet.isPolling());

    // A resize while hidden watches the edge again; undocking drops the watch.
    pointer = {800, 400};
    clock->advance(700ms);
    ASSERT_FALSE(magnet.isRevealed());
    panel.resize(292, 100);
    magnet.panelDidResize({292, 100});
    EXPECT_EQ(log.live, 1);
    EXPECT_FALSE(magnet.isPolling());
    magnet.undock();
    EXPECT_EQ(log.live, 0);
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(MagnetControllerTest, SlidesEaseOutAlongTheCubicBezier) {
    // The curve's point for progress x, found by bisection on the Bezier's own parameter.
    auto bezier = [](double x) {
        auto at = [](double t, double p1, double p2) {
            const double u = 1 - t;
            return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
        };
        double low = 0, high = 1;
        for (int i = 0; i < 60; ++i) {
            const double mid = (low + high) / 2;
            (at(mid, 0, 0.58) < x ? low : high) = mid;
        }
        return at((low + high) / 2, 0, 1);
    };
    magnet.animationDuration = 200ms;
    magnet.dock(MagnetEdge::left, 560, screens[0], false);
    magnet.hide();
    const auto* slide = panel.findChild<QPropertyAnimation*>();
    ASSERT_NE(slide, nullptr);
    for (const double x : {0.1, 0.25, 0.5, 0.75, 0.9})
        EXPECT_NEAR(slide->easingCurve().valueForProgress(x), bezier(x), 0.005) << x;
}

TEST_F(MagnetControllerTest, APointerRestingOnANeighbouringDisplayLeavesTheHiddenPanelHidden) {
    // A display to the left, placed lower: the panel's left edge is still an outer one.
    screens.append({"DP-2", {-1920, 600, 1920, 1080}, {-1920, 600, 1920, 1080}});
    magnet.dock(MagnetEdge::left, 560, screens[0], false);
    magnet.hide();
    ASSERT_FALSE(magnet.isRevealed());
    int moves = 0;
    pointer = {-500, 700};
    for (int step = 0; step < 100; ++step) {
        const QRect before = panel.geometry();
        clock->advance(80ms);
        moves += panel.geometry() != before;
    }
    EXPECT_FALSE(magnet.isRevealed());
    EXPECT_EQ(moves, 0);
}

TEST_F(MagnetControllerTest, CrossingsRevealAndHideWhenThePositionFreezesOutsideOurWindows) {
    magnet.pointerFreezesOutsideOurWindows = true;
    magnet.dock(MagnetEdge::left, 560, screens[0], false);
    // The position froze just beside the panel as the pointer went over another
    // program's window; without the leave it would hold the panel for good.
    pointer = {300, 400};
    magnet.pointerDidEnter();
    magnet.pointerDidLeave();
    clock->advance(700ms);
    EXPECT_FALSE(magnet.isRevealed());
    EXPECT_EQ(panel.geometry(), QRect(-290, 300, 292, 260));

    // Entering the sliver reveals it, whatever the position says.
    magnet.pointerDidEnter();
    EXPECT_TRUE(magnet.isRevealed());
    EXPECT_EQ(panel.geometry(), QRect(0, 300, 292, 260));
    // Inside the panel the position is live again and holds it.
    pointer = {100, 400};
    clock->advance(2s);
    EXPECT_TRUE(magnet.isRevealed());
    // A position that moves after a leave is live, and the near zone counts again.
    magnet.pointerDidLeave();
    pointer = {305, 400};
    clock->advance(2s);
    EXPECT_TRUE(magnet.isRevealed());
}

TEST_F(MagnetControllerTest, WhereThePositionStaysLiveALeaveOnlyStartsTheDelay) {
    magnet.pointerFreezesOutsideOurWindows = false;
    magnet.dock(MagnetEdge::left, 560, screens[0], false);
    pointer = {100, 400};
    magnet.pointerDidEnter();
    clock->advance(2s);
    ASSERT_TRUE(magnet.isRevealed());
    // Resting just outside the panel, within the near zone: it stays.
    pointer = {300, 400};
    magnet.pointerDidLeave();
    clock->advance(2s);
    EXPECT_TRUE(magnet.isRevealed());
    // Further away it goes after the delay, without waiting for a poll.
    magnet.pointerDidEnter();
    pointer = {800, 400};
    magnet.pointerDidLeave();
    clock->advance(600ms);
    EXPECT_FALSE(magnet.isRevealed());
}

TEST_F(MagnetControllerTest, KeptRevealedWhileTheCardHoldsThePointerAndWhileDragging) {
    bool onCard = true;
    magnet.keepsRevealed = [&] { return onCard; };
    dropAt({1440 - 292 - 5, 300});
    ASSERT_EQ(magnet.edge(), MagnetEdge::right);
    clock->advance(3s);
    EXPECT_TRUE(magnet.isRevealed());

    onCard = false;
    clock->advance(300ms);
    magnet.dragDidBegin(); // cancels the pending hide
    clock->advance(2s);
    EXPECT_TRUE(magnet.isRevealed());
    magnet.hide(); // a hide falling due mid-drag does nothing
    EXPECT_TRUE(magnet.isRevealed());
}

TEST_F(MagnetControllerTest, DropsAwayFromTheEdgesDoNotDockAndUndockADockedPanel) {
    dropAt({40, 300});
    EXPECT_FALSE(magnet.edge());
    EXPECT_TRUE(reports.isEmpty()); // an undocked panel reports nothing
    EXPECT_FALSE(magnet.isPolling());
    EXPECT_EQ(clock->pendingCount(), 0); // nothing polls while free

    dropAt({0, 300});
    ASSERT_EQ(magnet.edge(), MagnetEdge::left);
    EXPECT_TRUE(magnet.isPolling());
    dropAt({500, 200});
    EXPECT_FALSE(magnet.edge());
    EXPECT_FALSE(magnet.isPolling());
    EXPECT_EQ(clock->pendingCount(), 0);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].edge, std::nullopt);
    EXPECT_EQ(reports[1].frame, QRect(500, 200, 292, 260));

    // Dropped where no display shows it, it is judged against the primary display.
    dropAt({-400, 300});
    EXPECT_EQ(magnet.edge(), MagnetEdge::left);
    EXPECT_EQ(panel.geometry(), QRect(0, 300, 292, 260));

    // Dragged to the other edge it docks there.
    dropAt({0, 300});
    dropAt({1440 - 292, 100});
    EXPECT_EQ(magnet.edge(), MagnetEdge::right);
    EXPECT_EQ(reports.last().frame, QRect(1440 - 292, 100, 292, 260));
}

TEST_F(MagnetControllerTest, DisabledDockingNeverDocks) {
    magnet.setEnabled(false);
    dropAt({0, 300});
    EXPECT_FALSE(magnet.edge());
    magnet.dock(MagnetEdge::left, 560, screens[0], false);
    EXPECT_FALSE(magnet.edge());
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(MagnetControllerTest, AResizeKeepsTheBottomAskedForAtDockingInsideTheVisibleFrame) {
    // Docked at top 300: its bottom, 560, is what later sizes keep.
    dropAt({20, 300});
    ASSERT_EQ(panel.geometry(), QRect(0, 300, 292, 260));
    const struct {
        QSize size;
        QRect expected;
    } steps[] = {{{292, 400}, {0, 160, 292, 400}},
                 {{292, 100}, {0, 460, 292, 100}},
                 // Too tall to keep that bottom: held at the top of the visible frame.
                 {{292, 700}, {0, 25, 292, 700}},
                 {{292, 260}, {0, 300, 292, 260}}};
    for (const auto& step : steps) {
        panel.resize(step.size);
        magnet.panelDidResize(step.size);
        EXPECT_EQ(panel.geometry(), step.expected) << step.size.height();
        EXPECT_EQ(reports.last().frame, step.expected) << step.size.height();
    }

    // Hidden, the sliver stays on screen at the same docked height.
    magnet.dock(MagnetEdge::left, 800, screens[0], false);
    EXPECT_EQ(panel.geometry(), QRect(0, 540, 292, 260));
    magnet.hide();
    ASSERT_FALSE(magnet.isRevealed());
    panel.resize(200, 300);
    magnet.panelDidResize({200, 300});
    EXPECT_EQ(panel.geometry(), QRect(-198, 500, 200, 300));
    EXPECT_EQ(reports.last().frame, QRect(0, 500, 200, 300));
    // Asked for below the display, it sits on the visible frame's bottom.
    magnet.dock(MagnetEdge::right, 2000, screens[0], false);
    EXPECT_EQ(panel.geometry(), QRect(1240, 600, 200, 300));
}

TEST_F(MagnetControllerTest, SwitchingDockingOffWhileHiddenSlidesThePanelBack) {
    magnet.dock(MagnetEdge::right, 560, screens[0], false);
    magnet.hide();
    ASSERT_EQ(panel.x(), 1438);
    magnet.setEnabled(false);
    magnet.undock();
    EXPECT_EQ(panel.geometry(), QRect(1148, 300, 292, 260));
    EXPECT_TRUE(magnet.isRevealed());
    EXPECT_EQ(reports.last().edge, std::nullopt);
    EXPECT_EQ(reports.last().frame, QRect(1148, 300, 292, 260));
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(MagnetControllerTest, AfterItsDisplayIsGoneTheDockedPanelMovesButIsNotRemembered) {
    screens.append({"DP-2", {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}});
    magnet.dock(MagnetEdge::right, 560, screens[1], false);
    EXPECT_EQ(panel.geometry(), QRect(3360 - 292, 300, 292, 260));
    const auto count = reports.size();
    screens.removeLast();
    magnet.panelDidResize(panel.size());
    EXPECT_EQ(panel.geometry(), QRect(1440 - 292, 300, 292, 260));
    EXPECT_EQ(reports.size(), count);
}

} // namespace
} // namespace tallix
