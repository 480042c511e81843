// Links: tallix_git
// Working out the "-c" pairs that set submodules' ignore settings back to none, from the
// settings git prints for a repository's config and a .gitmodules naming the same submodules:
// 10 names, the bound (GitParsing::maximumIgnorePins), and 1,000 and 60,000, which are refused
// once the bound is passed. Linear in the output; each answer works them out once.
#include "core/git/reading/GitParsing.h"
#include "support/CoreBenchMain.h"

#include <benchmark/benchmark.h>

using namespace tallix;

namespace {

QByteArray scopedOutput(int names) {
    QByteArray output;
    for (const char* scope : {"local", "command"})
        for (int i = 0; i < names; ++i)
            output += QByteArray(scope) + '\0' + "submodule.vendor/library" + QByteArray::number(i) +
                      ".ignore\nall" + '\0';
    return output;
}

void BM_SubmoduleIgnorePins(benchmark::State& state) {
    const QByteArray output = scopedOutput(int(state.range(0)));
    GitParsing::IgnorePins pins;
    for (auto _ : state) {
        pins = GitParsing::submoduleIgnorePins(output);
        benchmark::DoNotOptimize(pins);
    }
    state.SetBytesProcessed(state.iterations() * output.size());
    state.counters["pairs"] = pins.pairs ? double(pins.pairs->size() / 2) : 0;
    state.counters["refused"] = pins.tooMany ? 1 : 0;
}
BENCHMARK(BM_SubmoduleIgnorePins)
    ->Arg(10)
    ->Arg(GitParsing::maximumIgnorePins)
    ->Arg(1000)
    ->Arg(60000)
    ->Unit(benchmark::kMicrosecond);

} // namespace
