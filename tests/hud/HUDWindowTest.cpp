#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <xcb/xcb.h>

#include "ui/hud/HUDPanel.h"
#include "ui/hud/MagnetController.h"

namespace tallix {
namespace {

// Real windows move through the X server; wait for it generously, never for a set time.
bool eventually(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

std::optional<uint32_t> cardinalProperty(WId window, const char* name) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    auto* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (!atom)
        return std::nullopt;
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, static_cast<xcb_window_t>(window), atom->atom, XCB_ATOM_CARDINAL, 0, 1),
        nullptr);
    std::free(atom);
    std::optional<uint32_t> value;
    if (reply && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

class HUDWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        screen = ScreenInfo::attached().value(0);
        QCursor::setPos(screen.geometry.center());
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        magnet.setPanel(&panel);
    }

    HUDPanel panel;
    MagnetController magnet{true};
    ScreenInfo screen;
};

TEST_F(HUDWindowTest, PanelAsksToBeOnEveryDesktopAndMayLeaveTheScreen) {
    EXPECT_EQ(cardinalProperty(panel.winId(), "_NET_WM_DESKTOP"), 0xFFFFFFFFu);
    EXPECT_FALSE(panel.isActiveWindow());
    panel.move(screen.geometry.x() - 100, 200);
    EXPECT_TRUE(
        eventually([&] { return panel.geometry().topLeft() == QPoint(screen.geometry.x() - 100, 200); }));
}

TEST_F(HUDWindowTest, DockedPanelHidesWhenThePointerLeavesAndRevealsAtTheEdge) {
    magnet.dock(MagnetEdge::left, 300, screen, false);
    const QRect docked = magnet.dockedFrame();
    EXPECT_EQ(docked.x(), screen.availableGeometry.x());
    ASSERT_TRUE(eventually([&] { return panel.geometry() == docked; }));

    // The pointer is in the middle of the display: the panel slides out after its delay.
    ASSERT_TRUE(eventually([&] { return !magnet.isRevealed(); }));
    const QRect hidden(screen.geometry.x() - docked.width() + 2, docked.y(), docked.width(), docked.height());
    EXPECT_TRUE(eventually([&] { return panel.geometry() == hidden; }));

    // Pressing against the left edge brings it back.
    QCursor::setPos(screen.geometry.x(), docked.center().y());
    ASSERT_TRUE(eventually([&] { return magnet.isRevealed(); }));
    EXPECT_TRUE(eventually([&] { return panel.geometry() == docked; }));

    magnet.undock();
    EXPECT_FALSE(magnet.isPolling());
}

} // namespace
} // namespace tallix
