#include <gtest/gtest.h>

#include <cstdlib>

#include <QCursor>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "TestDisplay.h"
#include "X11Probe.h"
#include "ui/hud/CompositingMonitor.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hud/MagnetController.h"

namespace tallix {
namespace {

using namespace test::X11Probe;
using test::TestDisplay;

bool underWindowManager() {
    return TestDisplay::current() != TestDisplay::WindowManager::none;
}

class HUDWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_EQ(hasWindowManager(), underWindowManager());
        screen = ScreenInfo::attached().value(0);
        QCursor::setPos(screen.geometry.center());
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, tallix::test::hangGuardMs));
        magnet.setPanel(&panel);
        QObject::connect(&panel, &HUDPanel::pointerEntered, &magnet, &MagnetController::pointerDidEnter);
        QObject::connect(&panel, &HUDPanel::pointerLeft, &magnet, &MagnetController::pointerDidLeave);
    }

    QRect serverFrame() const { return frame(panel.winId()); }

    HUDPanel panel;
    MagnetController magnet{true};
    ScreenInfo screen;
};

TEST_F(HUDWindowTest, BypassesTheWindowManagerAndMayLeaveTheScreen) {
    EXPECT_TRUE(isOverrideRedirect(panel.winId()));
    EXPECT_FALSE(panel.isActiveWindow());
    const QRect partlyOff(screen.geometry.x() - 100, 200, panel.width(), panel.height());
    panel.move(partlyOff.topLeft());
    EXPECT_TRUE(settles([&] { return serverFrame() == partlyOff; }))
        << "server has the panel at " << serverFrame().x();
}

TEST_F(HUDWindowTest, DockedPanelHidesWhenThePointerLeavesAndRevealsAtTheEdge) {
    magnet.dock(MagnetEdge::left, 300 + panel.height(), screen, false);
    const QRect docked = magnet.dockedFrame();
    EXPECT_EQ(docked.x(), screen.availableGeometry.x());
    ASSERT_TRUE(settles([&] { return serverFrame() == docked; }));

    // The pointer is in the middle of the display: the panel slides out after its delay,
    // leaving a 2-pixel sliver on screen.
    ASSERT_TRUE(eventually([&] { return !magnet.isRevealed(); }));
    const QRect hidden(screen.geometry.x() - docked.width() + 2, docked.y(), docked.width(), docked.height());
    EXPECT_TRUE(settles([&] { return serverFrame() == hidden; }))
        << "server has the panel at " << serverFrame().x();

    // Hidden, nothing asks where the pointer is: the edge itself reports the pointer.
    EXPECT_FALSE(magnet.isPolling());
    EXPECT_TRUE(magnet.isWatchingEdge());

    // Pressing against the left edge brings it back, also beside the sliver (here just above
    // it, near enough to hold the panel once out) and over a window opened there since.
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.setGeometry(screen.availableGeometry.x(), docked.y() - 100, 600, 400);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, tallix::test::hangGuardMs));
    ASSERT_TRUE(syncWithWindowManager());
    QCursor::setPos(screen.geometry.x(), docked.y() - 10);
    ASSERT_TRUE(eventually([&] { return magnet.isRevealed(); }));
    EXPECT_TRUE(settles([&] { return serverFrame() == docked; }));
    EXPECT_TRUE(magnet.isPolling());
    EXPECT_FALSE(magnet.isWatchingEdge());

    magnet.undock();
    EXPECT_FALSE(magnet.isPolling());
}

TEST_F(HUDWindowTest, CrossingsRevealAndHideWhileThePolledPositionIsFrozen) {
    // As through XWayland: the position reads the same wherever the pointer goes,
    // here a point just beside the docked panel that would hold it forever.
    const QPoint frozen(screen.geometry.x() + 300, 400);
    magnet.pointerLocation = [&] { return frozen; };
    magnet.pointerFreezesOutsideOurWindows = true;
    magnet.dock(MagnetEdge::left, 300 + panel.height(), screen, false);
    const QRect docked = magnet.dockedFrame();
    ASSERT_TRUE(settles([&] { return serverFrame() == docked; }));

    // In and out of the panel: the leave stands for the position.
    QCursor::setPos(docked.center());
    QCursor::setPos(screen.geometry.center());
    ASSERT_TRUE(eventually([&] { return !magnet.isRevealed(); }));
    ASSERT_TRUE(settles([&] { return serverFrame().x() == screen.geometry.x() - docked.width() + 2; }));

    // Entering the sliver reveals the panel though the position never reached the edge.
    QCursor::setPos(screen.geometry.x() + 1, docked.center().y());
    EXPECT_TRUE(eventually([&] { return magnet.isRevealed(); }));
    EXPECT_TRUE(settles([&] { return serverFrame() == docked; }));
}

TEST_F(HUDWindowTest, StaysAboveWindowsOpenedAndRaisedLater) {
    QWidget other;
    other.setWindowTitle(QStringLiteral("Other"));
    other.setGeometry(screen.availableGeometry.x() + 50, screen.availableGeometry.y() + 50, 900, 700);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, tallix::test::hangGuardMs));
    EXPECT_TRUE(settles([&] { return stackingIndex(panel.winId()) > stackingIndex(other.winId()); }));

    other.raise();
    other.activateWindow();
    EXPECT_TRUE(settles([&] { return stackingIndex(panel.winId()) > stackingIndex(other.winId()); }));
}

TEST_F(HUDWindowTest, ShowsItsToolTipsThoughItIsNeverTheActiveWindow) {
    auto* content = new QWidget;
    content->setToolTip(QStringLiteral("Usage is current"));
    HUDPanel tipped(content);
    tipped.setGeometry(screen.availableGeometry.x() + 300, screen.availableGeometry.y() + 100, 84, 120);
    tipped.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tipped, tallix::test::hangGuardMs));
    ASSERT_FALSE(tipped.isActiveWindow());
    QTest::mouseMove(tipped.windowHandle(), QPoint(40, 60));
    EXPECT_TRUE(eventually([] { return QToolTip::isVisible() && QToolTip::text() == "Usage is current"; }));
    QToolTip::hideText();
}

TEST_F(HUDWindowTest, ShowsOnEveryDesktop) {
    if (!underWindowManager())
        GTEST_SKIP() << "a bare display has no desktops";
    QWidget other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, tallix::test::hangGuardMs));
    ASSERT_GE(cardinalProperty(root(), "_NET_NUMBER_OF_DESKTOPS").value_or(0), 2u);

    ASSERT_TRUE(switchToDesktop(1));
    EXPECT_TRUE(settles([&] { return !isViewable(other.winId()); })) << "the desktop did not change";
    EXPECT_TRUE(isViewable(panel.winId()));
    ASSERT_TRUE(switchToDesktop(0));
}

TEST_F(HUDWindowTest, CompositingIsReadFromTheDisplay) {
    const std::unique_ptr<CompositingMonitor> monitor = CompositingMonitor::forApplication();
    // metacity composites by default.
    const bool expected = underWindowManager();
    EXPECT_TRUE(eventually([&] { return monitor->isCompositing() == expected; }));
}

TEST_F(HUDWindowTest, CompositingMonitorSeesACompositorStartAndStop) {
    if (underWindowManager())
        GTEST_SKIP() << "the window manager owns the compositing selection";
    const std::unique_ptr<CompositingMonitor> monitor = CompositingMonitor::forApplication();
    ASSERT_FALSE(monitor->isCompositing());
    QSignalSpy changes(monitor.get(), &CompositingMonitor::compositingChanged);

    // A stand-in compositor on a connection of its own takes the selection, then quits.
    xcb_connection_t* compositor = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(compositor));
    const xcb_window_t owner = xcb_generate_id(compositor);
    xcb_create_window(compositor, XCB_COPY_FROM_PARENT, owner, root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(compositor, owner, atom("_NET_WM_CM_S0"), XCB_CURRENT_TIME);
    xcb_flush(compositor);
    EXPECT_TRUE(eventually([&] { return monitor->isCompositing(); }));

    xcb_disconnect(compositor);
    EXPECT_TRUE(eventually([&] { return !monitor->isCompositing(); }));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0][0].toBool(), true);
    EXPECT_EQ(changes[1][0].toBool(), false);
}

} // namespace
} // namespace tallix
