#include <gtest/gtest.h>

#include <cstdlib>

#include <QCursor>
#include <QGuiApplication>
#include <QTest>

#include <xcb/shape.h>

#include "TestDisplay.h"
#include "X11Probe.h"
#include "ui/cards/DetailCardWindow.h"
#include "ui/cards/QuotaDetailPanelController.h"
#include "ui/hud/HUDPanel.h"
#include "ui/rail/QuotaRowView.h"

namespace tallix {
namespace {

using namespace test::X11Probe;
using test::TestDisplay;

QuotaSnapshot limit() {
    QuotaSnapshot s;
    s.id = QStringLiteral("five_hour");
    s.toolID = AIToolID::claude();
    s.displayName = QStringLiteral("Session");
    s.usedPercent = 58;
    s.remainingPercent = 42;
    s.windowDurationMinutes = 300;
    s.updatedAt = QDateTime::currentDateTimeUtc();
    return s;
}

// The rectangles of a window's input shape, in its own coordinates.
QList<QRect> inputShape(WId window) {
    xcb_connection_t* c = connection();
    auto* reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(window), XCB_SHAPE_SK_INPUT), nullptr);
    QList<QRect> rects;
    if (reply) {
        const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
            rects.append(QRect(r[i].x, r[i].y, r[i].width, r[i].height));
    }
    std::free(reply);
    return rects;
}

class DetailCardWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        QCursor::setPos(1500, 900);
        content = new QWidget();
        content->setMinimumSize(96, 400);
        row = new QuotaRowView(QuotaRowView::Fields{limit()},
                               QuotaRowView::Actions{{},
                                                     {},
                                                     [this](bool hovered, const QRect& frame) {
                                                         if (hovered)
                                                             controller.show(limit(), frame);
                                                         else
                                                             controller.scheduleHide(limit().id);
                                                     }},
                               nullptr, Clock::live(), content);
        row->move(10, 100);
        panel = std::make_unique<HUDPanel>(content);
        panel->setGeometry(200, 200, 96, 400);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get(), tallix::test::hangGuardMs));
        ASSERT_TRUE(settles([&] { return frame(panel->winId()) == QRect(200, 200, 96, 400); }));
        controller.toolPicture = [](const AIToolDescriptor&) { return std::nullopt; };
    }

    void TearDown() override {
        controller.hide(limit().id);
        row->hide();
    }

    // Hovers the row with the real pointer and waits for its card.
    void hoverRow() {
        QCursor::setPos(panel->geometry().topLeft() + QRect(10, 100, 76, 84).center());
        ASSERT_TRUE(eventually([&] { return controller.shownSnapshotID().has_value(); }));
        ASSERT_TRUE(settles([&] { return isViewable(controller.window()->winId()); }));
    }

    QuotaDetailPanelController controller{[this] { return panel.get(); }};
    std::unique_ptr<HUDPanel> panel;
    QWidget* content = nullptr;
    QuotaRowView* row = nullptr;
};

TEST_F(DetailCardWindowTest, HoveringARowShowsItsCardBesideTheRail) {
    hoverRow();
    DetailCardWindow* window = controller.window();
    const QRect card = controller.cardFrame();
    EXPECT_EQ(card.x(), 200 + 96 + 10);
    EXPECT_NEAR(QRectF(card).center().y(), 200 + 100 + 42, 0.5);
    EXPECT_TRUE(settles([&] { return frame(window->winId()) == card.adjusted(-28, -28, 28, 28); }))
        << "the server has the card at " << frame(window->winId()).x() << "," << frame(window->winId()).y();
    EXPECT_TRUE(isOverrideRedirect(window->winId()));
    EXPECT_FALSE(window->isActiveWindow());
    EXPECT_GT(stackingIndex(window->winId()), stackingIndex(panel->winId()));
    EXPECT_TRUE(controller.isWatchingPointer());
}

TEST_F(DetailCardWindowTest, HidesAQuarterSecondAfterThePointerLeavesRowAndCard) {
    hoverRow();
    QCursor::setPos(1500, 900);
    ASSERT_TRUE(eventually([&] { return !row->isHovered(); }));
    // The row has reported its end: the hide waits.
    EXPECT_TRUE(controller.shownSnapshotID().has_value());
    EXPECT_TRUE(controller.isHidePending());
    EXPECT_TRUE(eventually([&] { return !controller.shownSnapshotID().has_value(); }));
    EXPECT_TRUE(settles([&] { return !isViewable(controller.window()->winId()); }));
    EXPECT_FALSE(controller.isWatchingPointer()) << "no pointer watch while no card shows";
}

TEST_F(DetailCardWindowTest, ThePointerOnTheCardKeepsItOpen) {
    hoverRow();
    const QPoint onCard = controller.cardFrame().center();
    QCursor::setPos(onCard);
    ASSERT_TRUE(eventually([&] { return controller.isPointerOnCard(); }));
    QTest::qWait(600);
    EXPECT_TRUE(controller.shownSnapshotID().has_value());
    EXPECT_TRUE(isViewable(controller.window()->winId()));

    QCursor::setPos(1500, 900);
    EXPECT_TRUE(eventually([&] { return !controller.shownSnapshotID().has_value(); }));
}

TEST_F(DetailCardWindowTest, OnlyTheCardTakesThePointer) {
    hoverRow();
    const QRect card = controller.cardFrame();
    // The margin around the card (its shadow) lets clicks through to the windows beneath.
    EXPECT_TRUE(settles([&] {
        return inputShape(controller.window()->winId()) == QList<QRect>{QRect(QPoint(28, 28), card.size())};
    }));
}

TEST_F(DetailCardWindowTest, StaysAboveTheRailWhenOtherWindowsOpen) {
    hoverRow();
    QWidget other;
    other.setGeometry(100, 100, 900, 700);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, tallix::test::hangGuardMs));
    EXPECT_TRUE(settles([&] {
        const int card = stackingIndex(controller.window()->winId());
        const int rail = stackingIndex(panel->winId());
        return card > rail && rail > stackingIndex(other.winId());
    }));
}

} // namespace
} // namespace tallix
