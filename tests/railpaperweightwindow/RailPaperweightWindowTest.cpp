// A hovered rail paperweight in a real window on a display of the test's own: minimizing the
// window stops its motion once the window manager has answered, and restoring it moves again.
#include "X11Probe.h"
#include "core/async/VirtualClock.h"
#include "support/AwaitTask.h"
#include "ui/railpaperweight/RailPaperweightMotion.h"
#include "ui/railpaperweight/RailPaperweightView.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tallix {
namespace {

using test::spinUntil;
namespace X11Probe = test::X11Probe;

PaperweightConfiguration halfFull() {
    PaperweightConfiguration c;
    c.id = PaperweightID::storage;
    c.capacityBytes = 1000;
    PaperweightLayer layer;
    layer.id = QStringLiteral("used");
    layer.bytes = 500;
    c.layers = {layer};
    c.freeBytes = 500;
    return c;
}

TEST(RailPaperweightWindow, AMinimizedWindowStopsTheMotion) {
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    AppearanceSource appearance;
    PaperweightShipImageCache noShips(nullptr, clock);
    QWidget window;
    window.resize(120, 80);
    auto* view = new RailPaperweightView({&appearance, &noShips, clock}, &window);
    view->move(10, 10);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return view->isOnScreen(); }));
    view->setContent(halfFull(), QStringLiteral("galleon"), true);
    ASSERT_TRUE(view->motion().isRunning());

    window.showMinimized();
    EXPECT_TRUE(X11Probe::settles([&] { return !view->isOnScreen(); }));
    EXPECT_FALSE(view->motion().isRunning());
    EXPECT_EQ(clock->pendingCount(), 0) << "no timer while minimized";

    window.showNormal();
    EXPECT_TRUE(X11Probe::settles([&] { return view->isOnScreen(); }));
    EXPECT_TRUE(view->motion().isRunning()) << "still hovered";
}

} // namespace
} // namespace tallix
