// Links: tallix_ships
// Ship models and sprites on the software rasteriser: building and fitting each kind (with
// its triangle count), a 512 × 341 still, the warm 20-frame strips of the heaviest kind
// (with the sprite camera's ambient occlusion and without it), of the all-translucent ghost
// ship and of a 30k-triangle stand-in, the longest main-thread stall while a strip renders on
// the render thread, and what a render thread pays to make its context again after an idle
// release (the main thread waits for none of it; the job that asked runs after it). Needs a
// display for its GL context: xvfb-run -a bench_ShipRenderBench (add taskset -c 0,1 for the
// two-core figures).
#include "core/async/VirtualClock.h"
#include "scene/GeometryBuilders.h"
#include "scene/RenderThread.h"
#include "ships/sprites/PaperweightShipSprite.h"
#include "ships/sprites/ShipRenderService.h"
#include "ships/toolkit/PaperweightShipAnimation.h"
#include "ships/toolkit/PaperweightShipFactory.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSemaphore>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <pthread.h>
#include <time.h>

using namespace tallix;

namespace {

const QSize spriteSize(512, 341);

RenderThread* renderThread() {
    static RenderThread* thread = [] {
        auto* made = new RenderThread(QCoreApplication::instance());
        QEventLoop loop;
        QObject::connect(made, &RenderThread::availabilityKnown, &loop, &QEventLoop::quit);
        if (!made->isAvailable())
            loop.exec();
        return made;
    }();
    return thread;
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// CPU time of the last timed job: the render thread's own (where the single-threaded vertex
// stage runs) and the whole process's (with the rasteriser's threads). Unlike the wall time,
// these hardly move with the machine's load, so they compare builds on a busy machine.
double lastRenderThreadCpuMs = 0;
double lastProcessCpuMs = 0;

// Runs the job on the render thread and returns the milliseconds it took there.
double timedOnRenderThread(const std::function<void(RenderContext&)>& job) {
    QSemaphore done;
    double ms = 0;
    renderThread()->post([&](RenderContext& context) {
        const double processStart = processCpuMs();
        const double threadStart = threadCpuMs();
        QElapsedTimer clock;
        clock.start();
        job(context);
        ms = clock.nsecsElapsed() / 1e6;
        lastRenderThreadCpuMs = threadCpuMs() - threadStart;
        lastProcessCpuMs = processCpuMs() - processStart;
        done.release();
    });
    done.acquire();
    return ms;
}

// The kinds by triangle count, most first.
QList<PaperweightShipKind> kindsByWeight() {
    static const QList<PaperweightShipKind> kinds = [] {
        const QList<PaperweightShipKind> all = PaperweightShipKindCoding::all();
        QList<QPair<int, qsizetype>> counted;
        for (qsizetype i = 0; i < all.size(); ++i)
            counted.append({-PaperweightShipFactory::make(all[i])->triangleCount(), i});
        std::sort(counted.begin(), counted.end());
        QList<PaperweightShipKind> sorted;
        for (const auto& entry : std::as_const(counted))
            sorted.append(all[entry.second]);
        return sorted;
    }();
    return kinds;
}

PaperweightShipKind heaviestKind() {
    return kindsByWeight().first();
}

// A dense sphere on a hull-sized box: about 30k triangles at the size of a fitted ship.
std::unique_ptr<SceneNode> standIn() {
    auto root = std::make_unique<SceneNode>();
    root->addChild(GeometryBuilders::sphere(8, 172))->setPosition({0, 6, 0});
    root->addChild(GeometryBuilders::box(40, 6, 9, 1, 10));
    const float s = float(PaperweightShipFactory::fittedFleetScale(*root));
    root->setScale({s, s, s});
    return root;
}

bool requireRenderer(benchmark::State& state) {
    if (renderThread()->isAvailable().value_or(false))
        return true;
    state.SkipWithError(
        qPrintable(QStringLiteral("no OpenGL context: ") + renderThread()->unavailableReason()));
    return false;
}

void BM_BuildAndFit(benchmark::State& state) {
    const PaperweightShipKind kind = PaperweightShipKindCoding::all().at(state.range(0));
    int count = 0;
    for (auto _ : state) {
        std::unique_ptr<SceneNode> ship = PaperweightShipFactory::make(kind);
        count = ship->triangleCount();
        benchmark::DoNotOptimize(ship);
    }
    state.SetLabel(PaperweightShipKindCoding::rawValue(kind).toStdString());
    state.counters["triangles"] = count;
}
BENCHMARK(BM_BuildAndFit)->DenseRange(0, 58)->Unit(benchmark::kMillisecond);

void BM_Still(benchmark::State& state) {
    if (!requireRenderer(state))
        return;
    const PaperweightShipKind kind = heaviestKind();
    timedOnRenderThread([&](RenderContext& context) {
        PaperweightShipSprite::render(*context.renderer, kind, spriteSize, false);
    });
    for (auto _ : state) {
        state.SetIterationTime(timedOnRenderThread([&](RenderContext& context) {
                                   PaperweightShipSprite::render(*context.renderer, kind, spriteSize, false);
                               }) /
                               1000);
    }
    state.SetLabel(PaperweightShipKindCoding::rawValue(kind).toStdString() + " 512x341");
}
BENCHMARK(BM_Still)->UseManualTime()->Unit(benchmark::kMillisecond);

// The sprite's strip as PaperweightShipSprite::render draws it, with the camera's ambient
// occlusion turned off.
void renderStripWithoutOcclusion(SceneRenderer& renderer, std::unique_ptr<SceneNode> ship,
                                 PaperweightShipKind kind) {
    PaperweightShipScene scene = PaperweightShipSprite::makeScene(std::move(ship));
    scene.camera->camera->screenSpaceAmbientOcclusionIntensity = 0;
    PaperweightShipAnimation animation(*scene.ship, kind);
    benchmark::DoNotOptimize(renderer.renderFrames(
        *scene.root, *scene.camera, scene.lighting, spriteSize, PaperweightShipSprite::stripFrames,
        [&](int k) { animation.apply(k * PaperweightShipSprite::frameSeconds); }));
}

void stripOf(benchmark::State& state, const std::function<std::unique_ptr<SceneNode>()>& build,
             PaperweightShipKind kind, bool occlusion = true) {
    if (!requireRenderer(state))
        return;
    auto render = [&](RenderContext& context, std::unique_ptr<SceneNode> ship) {
        if (occlusion)
            PaperweightShipSprite::render(*context.renderer, std::move(ship), kind, spriteSize, true);
        else
            renderStripWithoutOcclusion(*context.renderer, std::move(ship), kind);
    };
    // Warm: textures uploaded and the rasteriser's shaders compiled.
    timedOnRenderThread([&](RenderContext& context) { render(context, build()); });
    int count = 0;
    double renderThreadCpu = 0;
    double processCpu = 0;
    for (auto _ : state) {
        std::unique_ptr<SceneNode> ship = build();
        count = ship->triangleCount();
        state.SetIterationTime(
            timedOnRenderThread([&](RenderContext& context) { render(context, std::move(ship)); }) / 1000);
        renderThreadCpu += lastRenderThreadCpuMs;
        processCpu += lastProcessCpuMs;
    }
    state.counters["triangles"] = count;
    state.counters["render_thread_cpu_ms"] = renderThreadCpu / double(state.iterations());
    state.counters["process_cpu_ms"] = processCpu / double(state.iterations());
}

// occlusion:1 as the sprites draw, occlusion:0 without their ambient occlusion.
void BM_WarmStripOfTheHeaviestKind(benchmark::State& state) {
    const PaperweightShipKind kind = heaviestKind();
    const bool occlusion = state.range(0) != 0;
    state.SetLabel(PaperweightShipKindCoding::rawValue(kind).toStdString() + " 20 x 512x341" +
                   (occlusion ? "" : " without occlusion"));
    stripOf(state, [kind] { return PaperweightShipFactory::make(kind); }, kind, occlusion);
}
BENCHMARK(BM_WarmStripOfTheHeaviestKind)
    ->ArgName("occlusion")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The next heaviest after the first: a model over the target is looked at.
void BM_WarmStripOfTheNextHeaviestKinds(benchmark::State& state) {
    const PaperweightShipKind kind = kindsByWeight().at(state.range(0));
    state.SetLabel(PaperweightShipKindCoding::rawValue(kind).toStdString() + " 20 x 512x341");
    stripOf(state, [kind] { return PaperweightShipFactory::make(kind); }, kind);
}
BENCHMARK(BM_WarmStripOfTheNextHeaviestKinds)
    ->DenseRange(1, 4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Every part translucent and sorted back to front, frame by frame.
void BM_WarmStripOfTheGhost(benchmark::State& state) {
    state.SetLabel("ghost 20 x 512x341");
    stripOf(
        state, [] { return PaperweightShipFactory::make(PaperweightShipKind::ghost); },
        PaperweightShipKind::ghost);
}
BENCHMARK(BM_WarmStripOfTheGhost)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WarmStripOf30kTriangles(benchmark::State& state) {
    state.SetLabel("stand-in 20 x 512x341");
    stripOf(state, standIn, PaperweightShipKind::galleon);
}
BENCHMARK(BM_WarmStripOf30kTriangles)->UseManualTime()->Unit(benchmark::kMillisecond);

// The main thread asks for a strip and keeps its event loop turning with a 1 ms timer. The
// longest gap between two turns is the stall a user could see (on a loaded machine it
// includes waiting for a core); the main thread's own CPU time within that gap is the
// longest slice of work it did.
void BM_MainThreadStallWhileAStripRenders(benchmark::State& state) {
    if (!requireRenderer(state))
        return;
    ShipRenderService service;
    QEventLoop ready;
    QObject::connect(&service, &ShipRenderService::availabilityKnown, &ready, &QEventLoop::quit);
    if (!service.isAvailable())
        ready.exec();
    double longest = 0;
    double longestSlice = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&service, &ShipRenderService::rendered, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        QTimer ticker;
        qint64 last = 0;
        double lastCpu = threadCpuMs();
        QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
            const qint64 now = clock.nsecsElapsed();
            const double cpu = threadCpuMs();
            longest = std::max(longest, (now - last) / 1e6);
            longestSlice = std::max(longestSlice, cpu - lastCpu);
            last = now;
            lastCpu = cpu;
        });
        clock.start();
        ticker.start(1);
        service.request({PaperweightShipKind::galleon, spriteSize, true});
        last = clock.nsecsElapsed();
        loop.exec();
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - last) / 1e6);
    }
    state.counters["longest_gap_ms"] = longest;
    state.counters["longest_slice_ms"] = longestSlice;
}
BENCHMARK(BM_MainThreadStallWhileAStripRenders)->Iterations(5)->Unit(benchmark::kMillisecond);

// An idle release and the next job: the render thread's CPU and wall time from the post to the
// start of the job, which is the context and shader made again (the driver stays loaded).
void BM_ContextComeback(benchmark::State& state) {
    auto clock = std::make_shared<VirtualClock>(QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC));
    RenderThread thread({std::chrono::minutes(1), clock});
    auto spin = [](const std::function<bool()>& until) {
        QElapsedTimer bound;
        bound.start();
        while (!until() && bound.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return until();
    };
    if (!spin([&] { return thread.isAvailable().has_value(); }) || !thread.isAvailable().value_or(false)) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // The render thread's CPU clock, read from here.
    std::atomic<bool> known = false;
    clockid_t renderCpu{};
    thread.post([&](RenderContext&) {
        pthread_getcpuclockid(pthread_self(), &renderCpu);
        known = true;
    });
    spin([&] { return known.load(); });
    auto cpuMs = [&] {
        timespec now{};
        clock_gettime(renderCpu, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    };
    double cpuTotal = 0;
    for (auto _ : state) {
        spin([&] { return clock->pendingCount() == 1; });
        clock->advance(std::chrono::minutes(1));
        spin([&] { return !thread.holdsContext(); });
        const double cpuBefore = cpuMs();
        QElapsedTimer wall;
        wall.start();
        std::atomic<double> startedMs = -1;
        std::atomic<double> cpuAtStart = 0;
        std::atomic<bool> drew = false;
        thread.post([&](RenderContext& context) {
            cpuAtStart = cpuMs();
            startedMs = wall.nsecsElapsed() / 1e6;
            drew = context.renderer != nullptr;
        });
        spin([&] { return startedMs.load() >= 0; });
        if (!drew) {
            state.SkipWithError("the context did not come back");
            return;
        }
        state.SetIterationTime(startedMs / 1e3);
        cpuTotal += cpuAtStart - cpuBefore;
    }
    state.counters["render_thread_cpu_ms"] = cpuTotal / double(state.iterations());
    state.counters["contexts_made"] = thread.contextsMade();
}
BENCHMARK(BM_ContextComeback)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete renderThread();
    return 0;
}
