// Links: tallix_git
// What git's largest answers about a repository cost the main thread: a repository with the
// bound's 10,000 worktree records, each on a branch of its own, and 10,000 stash entries, read
// and made into rows as a scan does; and a linked worktree whose index git lists in 8 MiB
// (140,000 entries; Tallix's own read of it can't tell its submodules), checked for submodules
// as a scan does and asked about its filters as a status there would. Reports the main thread's
// longest stretch away from its event loop (wall and unloaded, MainThreadHolds.h), its CPU, and
// how far a run raised the process's resident peak (the first, in a process that runs one
// benchmark: --benchmark_filter).
#include "../tests/support/LargeGitAnswers.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/reading/FilterAnswers.h"
#include "core/git/reading/RepositoryReader.h"
#include "core/git/reading/WorktreeSubmodules.h"
#include "support/BenchGit.h"
#include "support/CoreBenchMain.h"
#include "support/MainThreadHolds.h"
#include "support/PeakMemory.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

using namespace tallix;
using namespace std::chrono_literals;

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString records = dir.path() + QStringLiteral("/records");
    QString listed = dir.path() + QStringLiteral("/listed");
    QString listedWorktree = dir.path() + QStringLiteral("/listed-wt");
    GitClient git = *GitClient::find();

    Fixture() {
        bench::isolateGit();
        if (!QDir().mkpath(records) || !test::LargeGitAnswers::recordsRepository(records, 10000) ||
            !test::LargeGitAnswers::listedIndex(listed, listedWorktree, 140000))
            qFatal("the fixture could not be made");
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

QCoro::Task<QList<WorkItem>> readRows(GitClient git, QString repository) {
    const RepositorySnapshot snapshot =
        co_await RepositoryReader::read(git, {repository + QStringLiteral("/.git"), QStringLiteral("app")});
    co_return (co_await RepositoryReader::rowsOf(snapshot, RepositoryLocator(QDir::homePath(), {}, {})))
        .items;
}

QCoro::Task<WorktreeSubmodules::Finding> checkSubmodules(GitClient git, QString worktree, QString gitFolder) {
    co_return co_await WorktreeSubmodules::check(git, worktree, gitFolder, 60s);
}

QCoro::Task<GitRunAnswer> askFilters(GitClient git, QString worktree) {
    co_return co_await FilterAnswers().answer(git, worktree, GitClient::worktreeOptions(worktree),
                                              std::nullopt, 60s);
}

template <class Make> void measure(benchmark::State& state, Make make) {
    double longest = 0, unloaded = 0, cpu = 0, peakRise = 0;
    for (auto _ : state) {
        bench::resetPeak();
        const qint64 before = bench::statusKiB("VmRSS:");
        cpu += bench::mainThreadCPUWhileAwaiting(make);
        peakRise = std::max(peakRise, double(bench::statusKiB("VmHWM:") - before));
        const bench::Holds holds = bench::holdsWhileAwaiting(make);
        longest = std::max(longest, holds.longestMs);
        unloaded = std::max(unloaded, holds.longestUnloadedMs);
    }
    const double runs = double(state.iterations());
    state.counters["longestHoldMs"] = longest;
    state.counters["longestUnloadedHoldMs"] = unloaded;
    state.counters["mainThreadCPUMs"] = cpu / runs;
    state.counters["peakRiseKiB"] = peakRise;
}

void ReadTheRecords(benchmark::State& state) {
    Fixture& f = fixture();
    const GitClient git(f.records + QStringLiteral("/git"));
    measure(state, [&f, git] { return readRows(git, f.records + QStringLiteral("/app")); });
}

void CheckTheListedIndex(benchmark::State& state) {
    Fixture& f = fixture();
    const QString gitFolder = f.listed + QStringLiteral("/.git/worktrees/listed-wt");
    measure(state, [&f, gitFolder] { return checkSubmodules(f.git, f.listedWorktree, gitFolder); });
}

void AskAboutTheListedIndex(benchmark::State& state) {
    Fixture& f = fixture();
    measure(state, [&f] { return askFilters(f.git, f.listedWorktree); });
}

} // namespace

BENCHMARK(ReadTheRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CheckTheListedIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(AskAboutTheListedIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
