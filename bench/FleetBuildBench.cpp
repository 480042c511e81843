// Links: tallix_ships
// Building and fitting each pirate and special vessel, with its triangle count (the models
// join as their builders land; a kind still on the placeholder says so), and the painted
// sail canvas the pirate rigs cost most in. No GL: bench_FleetBuildBench runs anywhere.
#include "ships/pirate/PirateToolkit.h"
#include "ships/toolkit/PaperweightShipBuilders.h"
#include "ships/toolkit/PaperweightShipFactory.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <set>

using namespace tallix;

namespace {

// The pirate crews' kinds; the special vessels are the other kinds before the factory's own.
bool isPirate(PaperweightShipKind kind) {
    static const std::set<int> pirates = {0,  1,  4,  5,  6,  7,  10, 11, 14, 17, 18, 19,
                                          20, 21, 22, 24, 25, 26, 27, 28, 31, 32, 35, 39};
    return pirates.contains(int(kind));
}
bool isSpecial(PaperweightShipKind kind) {
    return !isPirate(kind) && int(kind) < int(PaperweightShipKind::sailboat);
}

bool onPlaceholder(const SceneNode& model) {
    const auto placeholder = PaperweightShipBuilders::placeholderShip();
    return model.triangleCount() == placeholder->triangleCount() &&
           model.children().size() == placeholder->children().size();
}

void buildAndFit(benchmark::State& state, PaperweightShipKind kind) {
    int triangles = 0;
    for (auto _ : state) {
        std::unique_ptr<SceneNode> ship = PaperweightShipFactory::make(kind);
        triangles = ship->triangleCount();
        benchmark::DoNotOptimize(ship);
    }
    state.counters["triangles"] = triangles;
    if (onPlaceholder(*PaperweightShipFactory::make(kind)))
        state.SetLabel("placeholder");
}

void BM_PirateCanvas(benchmark::State& state) {
    const auto emblem = state.range(0) < PaperweightShipFactory::pirateEmblemCount
                            ? std::optional(PaperweightShipFactory::PirateEmblem(state.range(0)))
                            : std::nullopt;
    for (auto _ : state) {
        QImage picture = PaperweightShipFactory::pirateCanvas(QStringLiteral("#f5ead5"),
                                                              QStringLiteral("#b6463e"), emblem);
        benchmark::DoNotOptimize(picture);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    for (const PaperweightShipKind kind : PaperweightShipKindCoding::all()) {
        if (!isPirate(kind) && !isSpecial(kind))
            continue;
        const std::string name =
            std::string(isPirate(kind) ? "BM_BuildAndFitPirate/" : "BM_BuildAndFitSpecial/") +
            PaperweightShipKindCoding::rawValue(kind).toStdString();
        benchmark::RegisterBenchmark(name.c_str(), buildAndFit, kind)->Unit(benchmark::kMillisecond);
    }
    // Without an emblem, the straw-hat skull and three skulls.
    benchmark::RegisterBenchmark("BM_PirateCanvas", BM_PirateCanvas)
        ->Arg(18)
        ->Arg(1)
        ->Arg(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
