#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace tallix {
namespace {

// What the display's window manager starts on the run's session bus stays on after this program
// ends, talking to the run's display: the accessibility bus, which GTK programs ask for.
TEST(TestDisplayTest, TheWindowManagerStartsNothingOnTheSessionBus) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    EXPECT_FALSE(bus.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value());
}

} // namespace
} // namespace tallix
