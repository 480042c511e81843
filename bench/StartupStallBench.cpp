// Links: tallix_app
// How long the main thread goes without returning to its event loop while the application
// starts, the render services' GL start-up included. Builds what `main` builds, in its order, in
// this process with a fresh home: the application, the weather thread and the ship renderer (the
// delegate makes it on first use; here right after the weather thread, so its start-up falls in
// the window), then the delegate. Then it turns the event loop with a zero-interval probe timer:
// the gap between two probe turns is one main-thread slice. The window ends when the first
// widget has painted, both render services have answered their start-up probe, and one more
// second has passed.
// Every slice is given as wall time (`_ms`) and as wall time less the main thread's wait for a
// CPU (`_unloaded_ms`: running plus blocked, what a quiet machine shows; a busy machine inflates
// only the first). `_blocked_ms` is the part spent blocked (locks, the X server, the disk).
//  - services: the constructors of the two render services (one slice, before the loop);
//  - delegate: the delegate's constructor and its finished-launching call;
//  - longest_slice_ms, longest_unloaded_slice_ms: the longest gap between probe turns by each
//    measure; unloaded_slices_over_50ms counts the gaps over 50 ms unloaded;
//  - longest_unloaded_to_first_paint_ms: the longest unloaded slice up to and including the one
//    in which the first widget painted (services and delegate included);
//  - first_paint_ms, weather_ready_ms, ships_ready_ms: since the loop started.
// Run under a display, as the application runs on X11:
//   xvfb-run -a bench_StartupStallBench --benchmark_filter=StartupStall/1
// Each process starts once, so run it a few times and read the CPU figures on a busy machine.
#include "app/AppDelegate.h"
#include "platform/LaunchOptions.h"
#include "platform/QuitWatchdog.h"
#include "ships/sprites/ShipRenderService.h"
#include "support/SchedTimes.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace tallix;

using bench::SchedTimes;
using bench::schedTimes;

// One stretch of the main thread: wall time, and what of it was spent running and waiting for
// a CPU. Wall less the wait for a CPU is the stretch a quiet machine would see (running plus
// blocked on a lock, the X server or the disk), which a busy machine does not inflate.
struct Slice {
    double wallMs = 0;
    double cpuMs = 0;
    double queuedMs = 0;
    double unloadedMs() const { return wallMs - queuedMs; }
};

class SliceClock {
  public:
    SliceClock() : m_start(schedTimes()) { m_wall.start(); }
    Slice slice() const {
        const SchedTimes now = schedTimes();
        return {double(m_wall.nsecsElapsed()) / 1e6, now.cpu - m_start.cpu, now.queued - m_start.queued};
    }

  private:
    QElapsedTimer m_wall;
    SchedTimes m_start;
};

// Notes the first paint of any widget.
class StartupPaintWatch : public QObject {
  public:
    QElapsedTimer* clock = nullptr;
    std::optional<double> paintedMs;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!paintedMs && event->type() == QEvent::Paint && watched->isWidgetType())
            paintedMs = double(clock->nsecsElapsed()) / 1e6;
        return false;
    }
};

void StartupStall(benchmark::State& state) {
    for (auto _ : state) {
        const bool withServices = state.range(0) != 0;
        std::optional<SliceClock> step;
        step.emplace();
        std::unique_ptr<WeatherRenderThread> weather;
        std::unique_ptr<ShipRenderService> ships;
        if (withServices) {
            weather = std::make_unique<WeatherRenderThread>();
            WeatherRenderThread::install(weather.get());
            ships = std::make_unique<ShipRenderService>();
        }
        const Slice services = step->slice();

        step.emplace();
        AppDelegate::Dependencies dependencies = AppDelegate::Dependencies::live();
        if (!withServices)
            dependencies.makeShipRenderer = {};
        auto delegate = std::make_unique<AppDelegate>(LaunchOptions::parse(QCoreApplication::arguments()),
                                                      std::move(dependencies));
        delegate->applicationDidFinishLaunching();
        const Slice launch = step->slice();

        QElapsedTimer loop;
        loop.start();
        StartupPaintWatch watch;
        watch.clock = &loop;
        qApp->installEventFilter(&watch);
        std::optional<double> weatherReady;
        std::optional<double> shipsReady;
        if (withServices) {
            QObject::connect(weather.get(), &WeatherRenderThread::availabilityKnown, qApp,
                             [&] { weatherReady = double(loop.nsecsElapsed()) / 1e6; });
            QObject::connect(ships.get(), &ShipRenderService::availabilityKnown, qApp,
                             [&] { shipsReady = double(loop.nsecsElapsed()) / 1e6; });
        } else {
            weatherReady = shipsReady = 0;
        }

        Slice longest;
        Slice longestUnloaded;
        int over50 = 0;
        // Up to the first painted widget (the rail): what the user waits through to see Tallix.
        double toFirstPaintMs = std::max(services.unloadedMs(), launch.unloadedMs());
        bool paintedBeforeTurn = false;
        std::optional<SliceClock> turn;
        turn.emplace();
        std::optional<double> allDoneAt;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, qApp, [&] {
            const Slice gap = turn->slice();
            turn.emplace();
            if (!paintedBeforeTurn)
                toFirstPaintMs = std::max(toFirstPaintMs, gap.unloadedMs());
            paintedBeforeTurn = watch.paintedMs.has_value();
            if (gap.wallMs > longest.wallMs)
                longest = gap;
            if (gap.unloadedMs() > longestUnloaded.unloadedMs())
                longestUnloaded = gap;
            if (gap.unloadedMs() > 50)
                ++over50;
            const double nowMs = double(loop.nsecsElapsed()) / 1e6;
            if (!allDoneAt && watch.paintedMs && weatherReady && shipsReady)
                allDoneAt = nowMs;
            // A bound for a machine without a display or GL: the figures then say so.
            if ((allDoneAt && nowMs > *allDoneAt + 1000) || nowMs > 120000)
                QCoreApplication::quit();
        });
        probe.start();
        QApplication::exec();
        qApp->removeEventFilter(&watch);

        state.counters["services_ms"] = services.wallMs;
        state.counters["services_unloaded_ms"] = services.unloadedMs();
        state.counters["delegate_ms"] = launch.wallMs;
        state.counters["delegate_unloaded_ms"] = launch.unloadedMs();
        state.counters["delegate_blocked_ms"] = launch.unloadedMs() - launch.cpuMs;
        state.counters["longest_slice_ms"] = longest.wallMs;
        state.counters["longest_unloaded_slice_ms"] = longestUnloaded.unloadedMs();
        state.counters["longest_unloaded_slice_blocked_ms"] =
            longestUnloaded.unloadedMs() - longestUnloaded.cpuMs;
        state.counters["unloaded_slices_over_50ms"] = over50;
        state.counters["longest_unloaded_to_first_paint_ms"] = toFirstPaintMs;
        state.counters["first_paint_ms"] = watch.paintedMs.value_or(-1);
        state.counters["weather_ready_ms"] = weatherReady.value_or(-1);
        state.counters["ships_ready_ms"] = shipsReady.value_or(-1);

        delegate->quit();
        QElapsedTimer quitting;
        quitting.start();
        while (!delegate->hasRepliedToTermination() && quitting.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!delegate->hasStoppedCleanly())
            std::_Exit(0);
        // The quit's watchdog would end the program before its figures are printed, as main does.
        QuitWatchdog::disarm();
        delegate.reset();
        WeatherRenderThread::install(nullptr);
        ships.reset();
        weather.reset();
    }
}
// 1: as the application starts; 0: without the render services, for comparison. One per
// process (--benchmark_filter=StartupStall/1), as the first start loads what the second finds.
BENCHMARK(StartupStall)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(folder, (home.path() + '/' + QString::fromLatin1(folder)).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-bus").toLocal8Bit());
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
