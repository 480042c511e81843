// Links: tallix_weatherrender tallix_atmosphere
// One weather picture on the weather's own render thread, as the atmospheres ask for it: the
// compact HUD sky and the full ocean view, at rest and half-way through a fade, at the sizes
// a software rasteriser gets (120 and 480 px on the long side, and 360 for the full view) and at
// the full sizes (240 and 960); and a 480 or 360 px ocean delivered stretched to a 1600 × 1000
// view (the stretch and the larger read-back on the render thread). Reports the whole process's
// CPU time per frame (the rasteriser's threads included) beside the wall time; and the painted
// fallback of the same scenes on the main thread.
// Needs a display for its GL context: xvfb-run -a env LP_NUM_THREADS=6 bench_WeatherFrameBench.
#include "core/sailing/SailingSeaSimulation.h"
#include "ui/atmosphere/AtmosphereFallbackPainter.h"
#include "weatherrender/CruiseWeatherRenderer.h"
#include "weatherrender/WeatherRenderThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace tallix;

namespace {

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

WeatherRenderThread& thread() {
    static WeatherRenderThread* made = new WeatherRenderThread(QCoreApplication::instance());
    WeatherRenderThread& shared = *made;
    if (!shared.isAvailable()) {
        QEventLoop loop;
        QObject::connect(&shared, &WeatherRenderThread::availabilityKnown, &loop, &QEventLoop::quit);
        if (!shared.isAvailable())
            loop.exec();
    }
    return shared;
}

WeatherFrame frame(QSize size, QSize output, bool compact, bool fade, double time) {
    WeatherFrame f;
    f.resolution = size;
    f.outputSize = output;
    f.compact = compact;
    f.time = time;
    f.weather = CruiseWeather::cloudy;
    if (fade)
        f.transition = CruiseWeatherTransition{CruiseWeather::rain, CruiseWeather::storm, 0.5};
    return f;
}

// args: long side, compact, fade, long side delivered (0: as shaded)
void BM_ShaderFrame(benchmark::State& state) {
    WeatherRenderThread& source = thread();
    if (!source.isAvailable().value_or(false)) {
        state.SkipWithError(qPrintable(QStringLiteral("no OpenGL: ") + source.unavailableReason()));
        return;
    }
    const int longest = int(state.range(0));
    const bool compact = state.range(1) != 0;
    const bool fade = state.range(2) != 0;
    const int delivered = int(state.range(3));
    QSize size = compact ? QSize(longest, longest * 214 / 240) : QSize(longest, longest * 2 / 3);
    QSize output;
    if (delivered > 0) {
        output = compact ? QSize(delivered, delivered * 214 / 240) : QSize(delivered, delivered * 10 / 16);
        size = output.scaled(longest, longest, Qt::KeepAspectRatio);
    }
    CruiseWeatherRenderer renderer(source);
    double time = 0;
    double cpu = 0;
    int frames = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&renderer, &CruiseWeatherRenderer::frameReady, &loop, &QEventLoop::quit);
        const double before = processCpuMs();
        QElapsedTimer clock;
        clock.start();
        renderer.request(frame(size, output, compact, fade, time += 1.0 / 12));
        loop.exec();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        cpu += processCpuMs() - before;
        ++frames;
    }
    state.counters["cpu_ms_per_frame"] = cpu / std::max(frames, 1);
    QString label = QStringLiteral("%1x%2 %3 %4")
                        .arg(size.width())
                        .arg(size.height())
                        .arg(compact ? "compact" : "full", fade ? "fade" : "rest");
    if (!output.isEmpty())
        label += QStringLiteral(" to %1x%2").arg(output.width()).arg(output.height());
    state.SetLabel(label.toStdString());
}
BENCHMARK(BM_ShaderFrame)
    ->ArgsProduct({{120, 240}, {1}, {0, 1}, {0}})
    ->ArgsProduct({{360, 480, 960}, {0}, {0, 1}, {0}})
    ->ArgsProduct({{360, 480}, {0}, {0, 1}, {1600}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// args: long side, compact, fade
void BM_PaintedFrame(benchmark::State& state) {
    const int longest = int(state.range(0));
    const bool compact = state.range(1) != 0;
    const bool fade = state.range(2) != 0;
    const QSize size = compact ? QSize(longest, longest * 214 / 240) : QSize(longest, longest * 2 / 3);
    SailingSeaSimulation sea;
    sea.configure(QSizeF(size), compact, CruiseWeather::rain);
    AtmosphereFallbackScene scene;
    scene.size = QSizeF(size);
    scene.compact = compact;
    scene.sea = &sea;
    const CruiseWeatherMix mix =
        fade ? CruiseWeatherMix({CruiseWeather::rain, CruiseWeather::storm, 0.5})
             : CruiseWeatherMix(CruiseWeatherTransition::resting(CruiseWeather::rain));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        sea.step(1.0 / 12);
        QPainter painter(&image);
        AtmosphereFallbackPainter::paint(painter, mix, scene);
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
}
BENCHMARK(BM_PaintedFrame)
    ->ArgsProduct({{240}, {1}, {0, 1}})
    ->ArgsProduct({{960}, {0}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

} // namespace

#include "support/WidgetBenchMain.h"
