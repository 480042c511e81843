#include "ui/drawing/VisibilityProbe.h"

#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QSignalSpy>
#include <QWidget>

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
