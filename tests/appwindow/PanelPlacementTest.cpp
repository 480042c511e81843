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
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.panel(), tallix::test::hangGuardMs));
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

// The rail first shows at its loading size and then grows upward to its rows, keeping its
// bottom edge: a rail dropped at its full size opens with that bottom edge, and so at the
// place it was dropped once it has grown again.
TEST_F(PanelPlacementTest, ADropIsTheUsersPlaceAndOpensThereAgain) {
    AppDelegate& d = start();
    const QSize first = d.panel()->size();
    const QSize full(first.width(), first.height() + 243);
    d.resizePanel(QSizeF(full));
    const QPoint dropped = screen.availableGeometry.topLeft() + QPoint(820, 596);
    emit d.panel()->dragStateChanged(true);
    d.panel()->move(dropped);
    emit d.panel()->dragStateChanged(false);
    ASSERT_EQ(saved().value(screen.key).x, dropped.x());
    ASSERT_EQ(saved().value(screen.key).y, dropped.y() + full.height());

    for (int run = 0; run < 2; ++run) {
        AppDelegate& again = start();
        ASSERT_EQ(again.panel()->size(), first) << "run " << run;
        const QRect loading(dropped.x(), dropped.y() + full.height() - first.height(), first.width(),
                            first.height());
        EXPECT_TRUE(settles([&] { return serverFrame() == loading; }))
            << "run " << run << ": the server has " << serverFrame().x() << "," << serverFrame().y();
        again.resizePanel(QSizeF(full));
        EXPECT_TRUE(settles([&] { return serverFrame() == QRect(dropped, full); }))
            << "run " << run << ": the server has " << serverFrame().x() << "," << serverFrame().y();
    }
}

TEST_F(PanelPlacementTest, ADockedRailOpensWhereItWasLeft) {
    AppDelegate& d = start();
    const QSize first = d.panel()->size();
    const QSize full(first.width(), first.height() + 243);
    d.resizePanel(QSizeF(full));
    // Dropped near the left edge, it docks there.
    const QPoint dropped = screen.availableGeometry.topLeft() + QPoint(10, 150);
    emit d.panel()->dragStateChanged(true);
    d.panel()->move(dropped);
    emit d.panel()->dragStateChanged(false);
    ASSERT_EQ(d.magnet()->edge(), MagnetEdge::left);
    const QRect docked = d.magnet()->dockedFrame();
    ASSERT_EQ(docked, QRect(QPoint(screen.availableGeometry.x(), dropped.y()), full));
    ASSERT_TRUE(settles([&] { return serverFrame() == docked; }));
    EXPECT_EQ(saved().value(screen.key).y, maxY(docked));

    for (int run = 0; run < 2; ++run) {
        AppDelegate& again = start();
        EXPECT_EQ(again.magnet()->edge(), MagnetEdge::left) << "run " << run;
        // Its first, loading size sits on the same bottom edge, and the rows grow it upward.
        EXPECT_EQ(maxY(again.magnet()->dockedFrame()), maxY(docked)) << "run " << run;
        again.resizePanel(QSizeF(full));
        EXPECT_EQ(again.magnet()->dockedFrame(), docked) << "run " << run;
        EXPECT_TRUE(settles([&] {
            return serverFrame() == docked ||
                   serverFrame() == QRect(screen.geometry.x() - docked.width() + 2, docked.y(),
                                          docked.width(), docked.height());
        })) << "run "
            << run << ": the server has " << serverFrame().x() << "," << serverFrame().y();
        EXPECT_EQ(saved().value(screen.key).y, maxY(docked)) << "run " << run;
    }
}

// A place saved by an earlier build is the rail's top-left corner: read as that build read it,
// the rail's first size opens with its top there, not a whole rail higher.
TEST_F(PanelPlacementTest, APlaceSavedAsATopLeftCornerKeepsItsTop) {
    const QPoint topLeft = screen.availableGeometry.topLeft() + QPoint(820, 596);
    defaults->setValue(QStringLiteral("tallyrig.settings.v1"),
                       QStringLiteral("{\"version\": 9, \"lastDisplayKey\": \"%1\", \"positions\": "
                                      "{\"%1\": {\"x\": %2, \"y\": %3}}}")
                           .arg(screen.key)
                           .arg(topLeft.x())
                           .arg(topLeft.y())
                           .toUtf8());
    AppDelegate& d = start();
    EXPECT_TRUE(settles([&] { return serverFrame() == QRect(topLeft, d.panel()->size()); }))
        << "the server has " << serverFrame().x() << "," << serverFrame().y();
}

} // namespace
} // namespace tallix::test
