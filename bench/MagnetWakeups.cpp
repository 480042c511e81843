// Links: tallix_hud
// A docked rail hidden at its edge, the pointer away: how often the process wakes (event
// loop wake-ups per second over a stretch of real time, 10 s; MAGNET_IDLE_SECONDS sets
// another), target at most 1; then how long a touch of the edge takes to bring it back
// (target under 100 ms). The second run polls the pointer instead, as where the edge cannot be
// watched, for comparison. Needs an X display:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/bench/bench/bench_MagnetWakeups
#include "ui/hud/HUDPanel.h"
#include "ui/hud/MagnetController.h"
#include "ui/hud/ScreenInfo.h"

#include "support/WidgetBenchMain.h"

#include <QAbstractEventDispatcher>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <functional>

using namespace tallix;

namespace {

// Runs the event loop for ms with nothing else waking it.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick; // bounds each wait, so the time-out is noticed
    tick.start(5);
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BM_HiddenDockedRail(benchmark::State& state) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        state.SkipWithError("needs an X display (QT_QPA_PLATFORM=xcb)");
        return;
    }
    const int seconds = qEnvironmentVariableIsSet("MAGNET_IDLE_SECONDS")
                            ? qEnvironmentVariableIntValue("MAGNET_IDLE_SECONDS")
                            : 10;
    const ScreenInfo screen = ScreenInfo::attached().value(0);
    HUDPanel panel;
    panel.show();
    MagnetController magnet(true);
    if (state.range(0) == 0)
        magnet.watchEdge = nullptr;
    magnet.setPanel(&panel);
    QCursor::setPos(screen.geometry.center());
    magnet.dock(MagnetEdge::left, screen.availableGeometry.y() + 300 + panel.height(), screen, false);
    if (!waitFor([&] { return !magnet.isRevealed(); }, 5000)) {
        state.SkipWithError("the rail did not hide");
        return;
    }
    idle(500); // the slide ends

    int wakeups = 0;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    const auto counting =
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, [&] { ++wakeups; });
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        idle(seconds * 1000);
        state.SetIterationTime(timer.elapsed() / 1000.0);
    }
    QObject::disconnect(counting);
    state.counters["wakeups_per_second"] = double(wakeups) / seconds;
    state.counters["polling_while_hidden"] = magnet.isPolling();

    QElapsedTimer reveal;
    reveal.start();
    QCursor::setPos(screen.geometry.x(), screen.geometry.center().y());
    const bool revealed = waitFor([&] { return magnet.isRevealed(); }, 5000);
    state.counters["reveal_ms"] = revealed ? double(reveal.elapsed()) : -1;
    magnet.undock();
}

} // namespace

BENCHMARK(BM_HiddenDockedRail)
    ->ArgName("watchesEdge")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
