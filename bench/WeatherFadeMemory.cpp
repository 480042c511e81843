// Links: tallix_atmosphere tallix_weatherrender
// The HUD's weather scene (a compact 240 × 214 atmosphere in a window on screen, its sky drawn by
// the weather thread) on the automatic cycle, set so that its first cross-fade starts 40 s after
// the view is shown: the process's anonymous memory (RssAnon) every quarter second, as the rest
// before the fade, the highest sample from the fade's start until 30 s after it, when that was
// (seconds from the fade's start) and the rest at that end (the faded weather's programs gone).
// The automatic cycle fades every two minutes or so, so the peak is what a sample of the HUD's
// memory sees at a random moment in the worst case. FADE_TRACE=1 prints every sample (seconds
// from the fade's start, MB). Run it with a fresh XDG_CACHE_HOME: from Mesa's shader cache,
// programs build and compile in a fraction of the time and memory, which hides the peak.
// Needs a display: xvfb-run -a env QT_QPA_PLATFORM=xcb LP_NUM_THREADS=6 bench_WeatherFadeMemory
#include "support/PeakMemory.h"
#include "support/WeatherBenchThread.h"
#include "support/WidgetBenchMain.h"
#include "ui/atmosphere/UsageAtmosphereView.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace tallix;

namespace {

// The first seed whose cycle starts with from, then to.
std::optional<std::uint64_t> seedFading(CruiseWeather from, CruiseWeather to) {
    for (std::uint64_t seed = 0; seed < 100000; ++seed) {
        const auto order = CruiseWeatherCycle(seed, 0).conditions(0);
        if (order[0] == from && order[1] == to)
            return seed;
    }
    return std::nullopt;
}

void BM_CrossFade(benchmark::State& state) {
    WeatherRenderThread* thread = bench::startWeatherThread();
    const auto from = CruiseWeather(state.range(0));
    const auto to = CruiseWeather(state.range(1));
    const std::optional<std::uint64_t> seed = seedFading(from, to);
    if (!seed) {
        state.SkipWithError("no seed starts the cycle with these two weathers");
        return;
    }
    constexpr double fadeStart = 40;
    constexpr double watched = 30;
    const bool trace = qEnvironmentVariableIsSet("FADE_TRACE");
    for (auto _ : state) {
        const double shown = CruiseWeatherCycle::uptime();
        const CruiseWeatherCycle cycle(*seed, shown + fadeStart - CruiseWeatherCycle(*seed, 0).holds(0)[0]);
        UsageAtmosphereView::Dependencies dependencies = UsageAtmosphereView::Dependencies::live();
        dependencies.cycle = &cycle;
        UsageAtmosphereView view(dependencies);
        view.resize(240, 214);
        UsageAtmosphereView::Host host;
        host.active = true;
        host.compact = true;
        host.weather = CruiseWeather::automatic;
        view.show();
        view.configure(host);
        bench::waitSeconds(fadeStart - 0.5);
        const double before = bench::anonymousMegabytes();
        double peak = 0;
        double peakAt = 0;
        QEventLoop loop;
        QTimer sampler;
        sampler.callOnTimeout(&loop, [&] {
            const double at = CruiseWeatherCycle::uptime() - shown - fadeStart;
            const double anon = bench::anonymousMegabytes();
            if (trace)
                std::fprintf(stderr, "%6.2f %6.1f\n", at, anon);
            if (anon > peak) {
                peak = anon;
                peakAt = at;
            }
            if (at >= watched)
                loop.quit();
        });
        sampler.start(250);
        loop.exec();
        state.counters["rss_anon_before_mb"] = before;
        state.counters["rss_anon_fade_peak_mb"] = peak;
        state.counters["peak_s_after_fade_start"] = peakAt;
        state.counters["rss_anon_after_mb"] = bench::anonymousMegabytes();
        state.counters["peak_over_before_mb"] = peak - before;
        state.SetLabel(
            (thread->isAvailable().value_or(false) ? thread->rendererName() : QStringLiteral("painted"))
                .toStdString());
    }
    WeatherRenderThread::install(nullptr);
}
BENCHMARK(BM_CrossFade)
    ->ArgNames({"from", "to"})
    ->Args({int(CruiseWeather::sunny), int(CruiseWeather::typhoon)})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
