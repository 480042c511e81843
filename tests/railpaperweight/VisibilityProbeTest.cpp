#include "ui/drawing/VisibilityProbe.h"

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWidget>

#include <functional>
#include <ostream>

using namespace tallix;
using tallix::test::spinUntil;

namespace {

// A window with one watched child, shown and delivered as visible.
struct Shown {
    QWidget window;
    QWidget* child = new QWidget(&window);
    VisibilityProbe* probe = new VisibilityProbe(child);
    QSignalSpy spy{probe, &VisibilityProbe::visibilityChanged};

    Shown() {
        window.resize(200, 100);
        child->setGeometry(10, 10, 64, 35);
        window.show();
        EXPECT_TRUE(spinUntil([&] { return probe->isVisible(); }));
        spy.clear();
    }
    // Everything posted so far has run.
    void turn() { QCoreApplication::processEvents(); }
};

} // namespace

TEST(VisibilityProbe, DeliversOnALaterTurnAndNeverTheSameValueTwice) {
    Shown shown;
    shown.child->hide();
    EXPECT_TRUE(shown.probe->isVisible()) << "not within the same turn";
    EXPECT_EQ(shown.spy.count(), 0);
    shown.turn();
    ASSERT_EQ(shown.spy.count(), 1);
    EXPECT_FALSE(shown.spy.at(0).at(0).toBool());

    shown.probe->refresh();
    shown.child->resize(60, 30);
    shown.turn();
    EXPECT_EQ(shown.spy.count(), 1) << "still hidden: nothing new";
}

TEST(VisibilityProbe, FlipsWithinOneTurnDeliverOnlyTheLastValue) {
    Shown shown;
    shown.child->hide();
    shown.child->show();
    shown.turn();
    EXPECT_EQ(shown.spy.count(), 0) << "ends where it was";

    shown.child->hide();
    shown.child->show();
    shown.child->hide();
    shown.turn();
    ASSERT_EQ(shown.spy.count(), 1);
    EXPECT_FALSE(shown.spy.at(0).at(0).toBool());
}

TEST(VisibilityProbe, AMinimizedWindowAClippedWidgetAndAStoppedProbeAreNotVisible) {
    Shown shown;
    shown.window.showMinimized();
    EXPECT_TRUE(spinUntil([&] { return !shown.probe->isVisible(); }));
    shown.window.showNormal();
    EXPECT_TRUE(spinUntil([&] { return shown.probe->isVisible(); }));

    shown.child->move(500, 10); // outside its parent: nothing of it is left to see
    EXPECT_TRUE(spinUntil([&] { return !shown.probe->isVisible(); }));
    shown.child->move(10, 10);
    EXPECT_TRUE(spinUntil([&] { return shown.probe->isVisible(); }));

    shown.spy.clear();
    shown.probe->stop();
    shown.turn();
    ASSERT_EQ(shown.spy.count(), 1);
    EXPECT_FALSE(shown.spy.at(0).at(0).toBool());
    shown.child->resize(30, 20);
    shown.probe->refresh();
    shown.turn();
    EXPECT_EQ(shown.spy.count(), 1) << "stopped for good";
}

// The HUD's rail lives in a graphics scene: on screen means through its proxy and the view.
TEST(VisibilityProbe, FollowsAWidgetInAGraphicsSceneToTheViewsWindow) {
    QWidget window;
    window.resize(200, 120);
    auto* view = new QGraphicsView(&window);
    view->setGeometry(0, 0, 200, 120);
    auto* scene = new QGraphicsScene(view);
    view->setScene(scene);
    auto* rail = new QWidget;
    rail->resize(100, 80);
    scene->addWidget(rail);
    auto* child = new QWidget(rail);
    child->setGeometry(10, 10, 64, 35);
    child->show();
    auto* probe = new VisibilityProbe(child);
    window.show();
    EXPECT_TRUE(spinUntil([&] { return probe->isVisible(); }));

    rail->hide();
    EXPECT_TRUE(spinUntil([&] { return !probe->isVisible(); }));
    rail->show();
    EXPECT_TRUE(spinUntil([&] { return probe->isVisible(); }));
    window.showMinimized();
    EXPECT_TRUE(spinUntil([&] { return !probe->isVisible(); })) << "the view's window is what counts";
    window.showNormal();
    EXPECT_TRUE(spinUntil([&] { return probe->isVisible(); }));
}

namespace {

// A watched widget deep in a page: in a frame on the content of a scroll area, the first page
// of a stack that fills the window. Nothing of what follows happens to the widget itself.
struct NestedPage {
    QWidget window;
    QStackedWidget* stack = new QStackedWidget(&window);
    QScrollArea* scroll = new QScrollArea;
    QWidget* content = new QWidget;
    QWidget* frame = new QWidget(content);
    QWidget* child = new QWidget(frame);
    VisibilityProbe* probe = new VisibilityProbe(child);

    NestedPage() {
        window.resize(300, 200);
        stack->setGeometry(0, 0, 300, 200);
        content->resize(280, 1000);
        frame->setGeometry(10, 10, 200, 100);
        child->setGeometry(5, 5, 64, 35);
        scroll->setWidget(content);
        stack->addWidget(scroll);
        stack->addWidget(new QWidget);
        window.show();
    }
};

struct ReturnCase {
    const char* name;
    std::function<void(NestedPage&)> away;
    std::function<void(NestedPage&)> back;
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

class VisibilityProbeReturn : public ::testing::TestWithParam<ReturnCase> {};

} // namespace

// Whatever took the widget out of sight, its way back is reported: animations stopped on the
// way out have nothing else to start them again.
TEST_P(VisibilityProbeReturn, ReportsTheWidgetVisibleAgainOnceItIsBack) {
    NestedPage page;
    ASSERT_TRUE(spinUntil([&] { return page.probe->isVisible(); }));
    GetParam().away(page);
    ASSERT_TRUE(spinUntil([&] { return !page.probe->isVisible(); })) << "out of sight";
    GetParam().back(page);
    EXPECT_TRUE(spinUntil([&] { return page.probe->isVisible(); })) << "back in sight";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, VisibilityProbeReturn,
    ::testing::Values(ReturnCase{"ScrolledOutOfItsScrollArea",
                                 [](NestedPage& p) { p.scroll->verticalScrollBar()->setValue(600); },
                                 [](NestedPage& p) { p.scroll->verticalScrollBar()->setValue(0); }},
                      ReturnCase{"AnAncestorMovedOutOfItsParent",
                                 [](NestedPage& p) { p.frame->move(500, 10); },
                                 [](NestedPage& p) { p.frame->move(10, 10); }},
                      ReturnCase{"AnAncestorShrankAwayFromIt", [](NestedPage& p) { p.frame->resize(4, 4); },
                                 [](NestedPage& p) { p.frame->resize(200, 100); }},
                      ReturnCase{"TheScrollAreaShrankToNothing",
                                 [](NestedPage& p) { p.stack->resize(300, 0); },
                                 [](NestedPage& p) { p.stack->resize(300, 200); }},
                      ReturnCase{"ItsPageSwitchedAway", [](NestedPage& p) { p.stack->setCurrentIndex(1); },
                                 [](NestedPage& p) { p.stack->setCurrentIndex(0); }},
                      ReturnCase{"ItsWindowMinimized", [](NestedPage& p) { p.window.showMinimized(); },
                                 [](NestedPage& p) { p.window.showNormal(); }}),
    [](const ::testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });
