// The live wake, clock-change and network sources are built exactly as the app
// builds them, on whatever this machine has: no system bus, no NetworkManager and
// a sandbox that refuses timerfd must all leave a quiet source, never a crash.
#include "platform/LogindWakeSource.h"
#include "platform/QtNetworkReachabilitySource.h"
#include "platform/TimerfdClockChangeSource.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QNetworkInformation>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <sys/timerfd.h>
#include <unistd.h>

using namespace tallix;

namespace {

// Whether this kernel (or sandbox) offers what the clock-change source relies on.
bool kernelCancelsTimersOnClockSet() {
    const int fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0)
        return false;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    itimerspec timer{};
    timer.it_value.tv_sec = now.tv_sec + 3600;
    const bool ok = ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &timer, nullptr) == 0;
    ::close(fd);
    return ok;
}

void spinEvents() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST(LiveSources, WakeSourceBuildsOnTheSystemBusOrWithoutOne) {
    for (const bool disconnected : {false, true}) {
        SCOPED_TRACE(disconnected ? "a bus that never connected" : "the system bus");
        auto source =
            disconnected
                ? std::make_unique<LogindWakeSource>(QDBusConnection(QStringLiteral("tallix-no-bus")))
                : std::make_unique<LogindWakeSource>();
        QSignalSpy spy(source.get(), &WakeSource::woke);
        spinEvents();
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST(LiveSources, ClockChangeSourceWatchesWithoutFiringByItself) {
    // Two at once, as a second store in the same process would do.
    TimerfdClockChangeSource first;
    TimerfdClockChangeSource second;
    if (kernelCancelsTimersOnClockSet()) {
        EXPECT_TRUE(first.isWatching());
        EXPECT_TRUE(second.isWatching());
    }
    QSignalSpy spy(&first, &ClockChangeSource::clockChanged);
    spinEvents();
    EXPECT_EQ(spy.count(), 0);
}

TEST(LiveSources, NetworkSourceBuildsWithOrWithoutABackend) {
    // The backend is process-wide: a second source shares it.
    QtNetworkReachabilitySource first;
    const std::optional<bool> available = first.isAvailable();
    QtNetworkReachabilitySource second;
    EXPECT_EQ(second.isAvailable(), available);
    spinEvents();

    // Any installed backend that reports reachability is used, not only
    // NetworkManager's: without one, the network's return would go unnoticed.
    bool reachabilityBackendInstalled = false;
    for (const QString& name : QNetworkInformation::availableBackends())
        reachabilityBackendInstalled |= name == QStringLiteral("glib");
    if (reachabilityBackendInstalled || QNetworkInformation::instance())
        EXPECT_TRUE(available.has_value());
}
