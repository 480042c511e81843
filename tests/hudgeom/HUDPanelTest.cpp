#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/hud/HUDPanel.h"
#include "ui/hud/PanelScreenState.h"
#include "ui/hud/QuitKeyFilter.h"

namespace tallix {
namespace {

// Sends pointer events at global positions to the panel's window, as the window system would.
class PanelPointer {
  public:
    explicit PanelPointer(HUDPanel& panel) : m_panel(panel) {}
    void press(QPoint global) { send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton); }
    void moveTo(QPoint global) { send(QEvent::MouseMove, global, Qt::NoButton, Qt::LeftButton); }
    void release(QPoint global) { send(QEvent::MouseButtonRelease, global, Qt::LeftButton, Qt::NoButton); }
    void hover(QPoint global) { send(QEvent::MouseMove, global, Qt::NoButton, Qt::NoButton); }

  private:
    void send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local = global - m_panel.pos();
        QMouseEvent event(type, local, local, global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(m_panel.windowHandle(), &event);
    }
    HUDPanel& m_panel;
};

TEST(HUDPanelTest, IsAFramelessUnfocusedFloatingPanel) {
    HUDPanel panel;
    EXPECT_EQ(panel.size(), QSize(292, 260));
    const Qt::WindowFlags flags = panel.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::BypassWindowManagerHint));
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(HUDPanelTest, ReportsThePointerCrossingItsWindowButNotItsChildren) {
    auto* button = new QPushButton("Refresh");
    HUDPanel panel(button);
    panel.show();
    QSignalSpy entered(&panel, &HUDPanel::pointerEntered);
    QSignalSpy left(&panel, &HUDPanel::pointerLeft);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(panel.windowHandle(), &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(entered.size(), 1);
    EXPECT_TRUE(left.isEmpty());
    QCoreApplication::sendEvent(panel.windowHandle(), &leave);
    EXPECT_EQ(left.size(), 1);
}

TEST(HUDPanelTest, DrawsAnOpaqueSquareSurfaceWithoutACompositor) {
    HUDPanel panel;
    const auto corner = [&] { return panel.grab().toImage().pixelColor(0, 0); };
    const auto middle = [&] {
        return panel.grab().toImage().pixelColor(panel.width() / 2, panel.height() / 2);
    };
    // With a compositor the window is clear: the rail draws its own surface.
    EXPECT_EQ(corner().alpha(), 0);
    EXPECT_EQ(middle().alpha(), 0);

    panel.setCompositing(false);
    EXPECT_EQ(corner().alpha(), 255);
    EXPECT_EQ(middle().alpha(), 255);
}

TEST(HUDPanelTest, DragsByItsContentOnlyPastTheThresholdAndFollowsThePointerExactly) {
    auto* button = new QPushButton("Refresh");
    HUDPanel panel(button);
    panel.move(400, 300);
    panel.show();
    QSignalSpy dragStates(&panel, &HUDPanel::dragStateChanged);
    QSignalSpy clicks(button, &QPushButton::clicked);
    PanelPointer pointer(panel);
    const QPoint onButton = panel.pos() + button->geometry().center();

    // A click reaches the button and is no drag.
    pointer.press(onButton);
    pointer.release(onButton);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_TRUE(dragStates.isEmpty());

    // A 2-pixel wiggle does not move the panel.
    pointer.press(onButton);
    pointer.moveTo(onButton + QPoint(2, 0));
    pointer.moveTo(onButton + QPoint(1, -1));
    EXPECT_EQ(panel.pos(), QPoint(400, 300));
    EXPECT_TRUE(dragStates.isEmpty());

    // 3 pixels start the drag; the panel then keeps the offset since the press.
    pointer.moveTo(onButton + QPoint(3, 0));
    ASSERT_EQ(dragStates.size(), 1);
    EXPECT_TRUE(dragStates[0][0].toBool());
    EXPECT_EQ(panel.pos(), QPoint(403, 300));
    pointer.moveTo(onButton + QPoint(-900, 50)); // partly off screen is allowed
    EXPECT_EQ(panel.pos(), QPoint(-500, 350));
    pointer.release(onButton + QPoint(-900, 50));
    ASSERT_EQ(dragStates.size(), 2);
    EXPECT_FALSE(dragStates[1][0].toBool());
    EXPECT_EQ(panel.pos(), QPoint(-500, 350));
    EXPECT_EQ(clicks.size(), 1); // the drag's release clicks nothing
}

// Counts the hover moves it is sent.
class HoverProbe : public QWidget {
  public:
    int moves = 0;

  protected:
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
};

TEST(HUDPanelTest, ADragReleasesThePressedContentSoHoverReachesTheRestOfThePanel) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    auto* button = new QPushButton("Refresh");
    auto* probe = new HoverProbe;
    probe->setMouseTracking(true);
    probe->setMinimumHeight(40);
    layout->addWidget(button);
    layout->addWidget(probe);
    HUDPanel panel(content);
    panel.move(400, 300);
    panel.show();
    QSignalSpy clicks(button, &QPushButton::clicked);
    PanelPointer pointer(panel);
    const QPoint onButton = panel.pos() + button->mapTo(&panel, button->rect().center());

    pointer.press(onButton);
    pointer.moveTo(onButton + QPoint(10, 0));
    pointer.release(onButton + QPoint(10, 0));
    EXPECT_FALSE(button->isDown());
    EXPECT_EQ(clicks.size(), 0);

    pointer.hover(panel.pos() + probe->mapTo(&panel, probe->rect().center()));
    EXPECT_EQ(probe->moves, 1);
}

TEST(PanelScreenStateTest, PublishesOnlyChangesAboveHalfAPixel) {
    PanelScreenState state(875);
    QSignalSpy changes(&state, &PanelScreenState::visibleHeightChanged);
    state.updateHeight(875.4);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(state.visibleHeight(), 875);
    state.updateHeight(876);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(state.visibleHeight(), 876);
}

TEST(QuitKeyFilterTest, CtrlQOnAnyTallixWindowAsksToQuit) {
    QuitKeyFilter filter;
    QSignalSpy requests(&filter, &QuitKeyFilter::quitRequested);
    HUDPanel panel;
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
    QCoreApplication::sendEvent(panel.windowHandle(), &other);
    EXPECT_TRUE(requests.isEmpty());
    QKeyEvent quit(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendEvent(panel.windowHandle(), &quit);
    EXPECT_EQ(requests.size(), 1);
}

} // namespace
} // namespace tallix
