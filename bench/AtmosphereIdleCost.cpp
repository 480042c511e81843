// Links: tallix_atmosphere tallix_weatherrender
// The HUD's weather scene left alone: a compact 240 × 214 atmosphere in a window on screen,
// steady sunny weather, nothing touching it, its sky drawn by the weather thread. Measures the
// whole process's CPU time (getrusage) over a stretch of real time (60 s; ATMOSPHERE_IDLE_SECONDS
// sets another) as a share of one core: the target is at most 3 %; and the main thread's own
// share (it only composes: pictures arrive at the size they are painted at). Then the same scene
// motionless (Reduce Motion): one kept frame, no clock, at most 0.5 %.
// Needs a display: xvfb-run -a env QT_QPA_PLATFORM=xcb LP_NUM_THREADS=6 bench_AtmosphereIdleCost.
#include "support/WeatherBenchThread.h"
#include "ui/atmosphere/UsageAtmosphereView.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace tallix;

namespace {

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double idleSeconds() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("ATMOSPHERE_IDLE_SECONDS").toDouble(&ok);
    return ok && seconds > 0 ? seconds : 60;
}

// arg: 1 for a motionless scene
void BM_IdleAtmosphere(benchmark::State& state) {
    static WeatherRenderThread* thread = bench::startWeatherThread();
    const bool motionless = state.range(0) != 0;
    for (auto _ : state) {
        UsageAtmosphereView view;
        view.resize(240, 214);
        UsageAtmosphereView::Host host;
        host.active = true;
        host.compact = true;
        host.weather = CruiseWeather::sunny;
        host.reduceMotion = motionless;
        view.show();
        view.configure(host);
        bench::waitSeconds(2); // settle: the first frames, the shader's first run
        const double seconds = idleSeconds();
        const double before = cpuSeconds(RUSAGE_SELF);
        const double mainBefore = cpuSeconds(RUSAGE_THREAD);
        QElapsedTimer clock;
        clock.start();
        bench::waitSeconds(seconds);
        const double cpu = cpuSeconds(RUSAGE_SELF) - before;
        const double mainCpu = cpuSeconds(RUSAGE_THREAD) - mainBefore;
        const double wall = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(wall);
        state.counters["cpu_percent_of_one_core"] = 100 * cpu / wall;
        state.counters["main_thread_percent_of_one_core"] = 100 * mainCpu / wall;
        state.counters["clock_running"] = view.isClockRunning();
        state.SetLabel(
            (thread->isAvailable().value_or(false) ? thread->rendererName() : QStringLiteral("painted"))
                .toStdString());
    }
}
BENCHMARK(BM_IdleAtmosphere)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    WeatherRenderThread::install(nullptr);
    return 0;
}
