// Where the application puts its rail on a real display, start after start: the frames
// asserted are the X server's, after the window manager (when there is one) has answered.
#include "DelegateFixture.h"
#include "TestDisplay.h"
#include "X11Probe.h"

#include "core/settings/HUDSettings.h"
#include "ui/hud/HUDPanel.h"
#include "ui/hud/MagnetController.h"
#include "ui/hud/ScreenInfo.h"

#include <QGuiApplication>
#include <QTest>

namespace tallix::test {
namespace {

using namespace X11Probe;

class PanelPlacementTest : public DelegateTest {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        screen = ScreenInfo::attached().value(0);
    }

    // Starts the application again over the same settings and waits for the rail's first
    // real size, which the content reports once it is on screen.
    AppDelegate& start() {
        delegate.reset();
        AppDelegate& d = launch();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.panel()));
        EXPECT_TRUE(eventually([&] { return d.hasPlacedPanel(); }));
        return d;
    }

    QRect serverFrame() { return frame(delegate->panel()->winId()); }

    QMap<QString, HUDPosition> saved() { return HUDSettings(defaults).positions(); }

    ScreenInfo screen;
};

TEST_F(PanelPlacementTest, OnAFreshHomeTheRailOpensInTheCornerAndNothingIsSaved) {
    for (int run = 0; run < 2; ++run) {
        AppDelegate& d = start();
        const QRect& v = screen.availableGeometry;
        const QSize size = d.panel()->size();
        const QRect corner(maxX(v) - 16 - size.width(), maxY(v) - 16 - size.height(), size.width(),
                           size.height());
        EXPECT_TRUE(settles([&] { return serverFrame() == corner; }))
            << "run " << run << ": the server has " << serverFrame().x() << "," << serverFrame().y()
            << " for " << corner.x() << "," << corner.y();
        EXPECT_TRUE(saved().isEmpty()) << "run " << run;

        // Rows arriving grow it from its bottom right corner, and that is not saved either.
        d.resizePanel(QSizeF(size.width() + 20, size.height() + 40));
        const QRect grown(corner.x() - 20, corner.y() - 40, size.width() + 20, size.height() + 40);
        EXPECT_TRUE(settles([&] { return serverFrame() == grown; })) << "run " << run;
        EXPECT_TRUE(saved().isEmpty()) << "run " << run;
    }
}

TEST_F(PanelPlacementTest, ADropIsTheUsersPlaceAndOpensThereAgain) {
    AppDelegate& d = start();
    const QPoint dropped = screen.availableGeometry.topLeft() + QPoint(300, 200);
    emit d.panel()->dragStateChanged(true);
    d.panel()->move(dropped);
    emit d.panel()->dragStateChanged(false);
    ASSERT_EQ(saved().value(screen.key).x, dropped.x());
    ASSERT_EQ(saved().value(screen.key).y, dropped.y());

    AppDelegate& again = start();
    EXPECT_TRUE(settles([&] { return serverFrame() == QRect(dropped, again.panel()->size()); }))
        << "the server has " << serverFrame().x() << "," << serverFrame().y();
}

TEST_F(PanelPlacementTest, ADockedRailOpensWhereItWasLeft) {
    AppDelegate& d = start();
    // Dropped near the left edge, it docks there.
    const QPoint dropped = screen.availableGeometry.topLeft() + QPoint(10, 150);
    emit d.panel()->dragStateChanged(true);
    d.panel()->move(dropped);
    emit d.panel()->dragStateChanged(false);
    ASSERT_EQ(d.magnet()->edge(), MagnetEdge::left);
    const QRect docked = d.magnet()->dockedFrame();
    ASSERT_EQ(docked, QRect(QPoint(screen.availableGeometry.x(), dropped.y()), d.panel()->size()));
    ASSERT_TRUE(settles([&] { return serverFrame() == docked; }));

    for (int run = 0; run < 2; ++run) {
        AppDelegate& again = start();
        EXPECT_EQ(again.magnet()->edge(), MagnetEdge::left) << "run " << run;
        EXPECT_EQ(again.magnet()->dockedFrame(), docked) << "run " << run;
        EXPECT_TRUE(settles([&] {
            return serverFrame() == docked ||
                   serverFrame() == QRect(screen.geometry.x() - docked.width() + 2, docked.y(),
                                          docked.width(), docked.height());
        })) << "run "
            << run << ": the server has " << serverFrame().x() << "," << serverFrame().y();
        EXPECT_EQ(saved().value(screen.key).y, docked.y()) << "run " << run;
    }
}

} // namespace
} // namespace tallix::test
