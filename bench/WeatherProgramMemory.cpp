// Links: tallix_atmosphere tallix_weatherrender
// The HUD's weather scene (a compact 240 × 214 atmosphere in a window on screen, its sky drawn by
// the weather thread) in one weather, then in each of the eight in turn, 20 s each
// (WEATHER_PROGRAM_SECONDS sets another). Each weather builds programs of its own; those of a
// weather gone for a while are dropped. Reports the process's anonymous memory (RssAnon) after
// the first weather alone (held 40 s, past the drop of what the start built and did not use)
// and at the end of the eight, and their difference: the target is at most 15 MB. Also the CPU
// a change adds (the process's CPU time in the first 5 s of a weather less that of its last
// 5 s, averaged over the changes), a figure to take on a quiet machine.
// Needs a display: xvfb-run -a env QT_QPA_PLATFORM=xcb LP_NUM_THREADS=6 bench_WeatherProgramMemory
#include "support/PeakMemory.h"
#include "support/WeatherBenchThread.h"
#include "support/WidgetBenchMain.h"
#include "ui/atmosphere/UsageAtmosphereView.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace tallix;

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double secondsPerWeather() {
    bool ok = false;
    const double seconds = qEnvironmentVariable("WEATHER_PROGRAM_SECONDS").toDouble(&ok);
    return ok && seconds >= 10 ? seconds : 20;
}

void BM_EightWeathersInTurn(benchmark::State& state) {
    WeatherRenderThread* thread = bench::startWeatherThread();
    const QList<CruiseWeather> weathers{CruiseWeather::sunny,   CruiseWeather::cloudy, CruiseWeather::rain,
                                        CruiseWeather::storm,   CruiseWeather::snow,   CruiseWeather::night,
                                        CruiseWeather::thunder, CruiseWeather::typhoon};
    const double each = secondsPerWeather();
    for (auto _ : state) {
        UsageAtmosphereView view;
        view.resize(240, 214);
        UsageAtmosphereView::Host host;
        host.active = true;
        host.compact = true;
        host.weather = weathers.last();
        view.show();
        view.configure(host);
        bench::waitSeconds(40);
        const double alone = bench::anonymousMegabytes();
        double added = 0;
        for (CruiseWeather weather : weathers) {
            host.weather = weather;
            view.configure(host);
            const double start = processCpuSeconds();
            bench::waitSeconds(5);
            const double first = processCpuSeconds() - start;
            bench::waitSeconds(each - 10);
            const double before = processCpuSeconds();
            bench::waitSeconds(5);
            added += first - (processCpuSeconds() - before);
        }
        const double end = bench::anonymousMegabytes();
        state.counters["rss_anon_one_weather_mb"] = alone;
        state.counters["rss_anon_after_eight_mb"] = end;
        state.counters["rss_anon_difference_mb"] = end - alone;
        state.counters["added_cpu_s_per_change"] = added / double(weathers.size());
        state.SetLabel(
            (thread->isAvailable().value_or(false) ? thread->rendererName() : QStringLiteral("painted"))
                .toStdString());
    }
    WeatherRenderThread::install(nullptr);
}
BENCHMARK(BM_EightWeathersInTurn)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
