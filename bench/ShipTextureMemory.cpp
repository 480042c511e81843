// Links: tallix_ships
// The render thread's memory over many stills: four rounds of the same 150 stills (every
// kind at a few sizes, each built anew as the sprite cache asks for it) and the process's
// resident size after each. Builders that paint a picture per build must not grow it: the
// fourth round within 10 % of the first. Needs a display for its GL context:
// xvfb-run -a bench_ShipTextureMemory
#include "support/PeakMemory.h"

#include "scene/RenderThread.h"
#include "scene/SceneRenderer.h"
#include "ships/sprites/PaperweightShipSprite.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QSemaphore>
#include <benchmark/benchmark.h>

#include <functional>

using namespace tallix;

namespace {

constexpr int stillsPerRound = 150;
constexpr int rounds = 4;

RenderThread* textureBenchThread() {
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

void onTextureBenchThread(const std::function<void(RenderContext&)>& job) {
    QSemaphore done;
    textureBenchThread()->post([&](RenderContext& context) {
        job(context);
        done.release();
    });
    done.acquire();
}

// The nth still of a round: the kinds in turn, then again a size up.
QPair<PaperweightShipKind, QSize> still(int n) {
    static const QList<PaperweightShipKind> kinds = PaperweightShipKindCoding::all();
    static const QSize sizes[] = {{120, 80}, {180, 120}, {240, 160}, {300, 200}};
    return {kinds[n % kinds.size()], sizes[(n / kinds.size()) % 4]};
}

void BM_RoundsOfStills(benchmark::State& state) {
    if (!textureBenchThread()->isAvailable().value_or(false)) {
        state.SkipWithError(
            qPrintable(QStringLiteral("no OpenGL context: ") + textureBenchThread()->unavailableReason()));
        return;
    }
    for (auto _ : state) {
        QList<double> residentMB;
        int textures = 0;
        qint64 textureBytes = 0;
        for (int round = 0; round < rounds; ++round) {
            onTextureBenchThread([&](RenderContext& context) {
                for (int n = 0; n < stillsPerRound; ++n) {
                    const auto [kind, size] = still(n);
                    PaperweightShipSprite::render(*context.renderer, kind, size, false);
                }
                textures = context.renderer->textureCount();
                textureBytes = context.renderer->textureBytes();
            });
            residentMB.append(bench::statusKiB("VmRSS:") / 1024.0);
        }
        for (int round = 0; round < rounds; ++round)
            state.counters["rss" + std::to_string(round + 1) + "_MB"] = residentMB[round];
        state.counters["growth_pct"] = (residentMB.last() / residentMB.first() - 1) * 100;
        state.counters["textures"] = textures;
        state.counters["texture_MB"] = double(textureBytes) / (1024 * 1024);
    }
}
BENCHMARK(BM_RoundsOfStills)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete textureBenchThread();
    return 0;
}
