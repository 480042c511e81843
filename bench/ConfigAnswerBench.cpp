// Links: tallix_branches
// A cold scan of a repository with four linked worktrees, with its config as git writes it and
// with what an agent may leave in it: 400,000 lines under one [filter "a"] (2.8 MB of config;
// git's answer to the filter question is 7.6 MB) and 60,000 submodule ignore settings. Reports
// what the scan costs Tallix itself, its gits aside: the CPU of all its threads and of the main
// thread alone, and how far it raised the process's resident peak; under callgrind
// (valgrind --tool=callgrind --dump-instr=no bench_ConfigAnswerBench) each scan's instructions
// are dumped apart, named by its case, so a loaded machine can still compare them.
#include "core/branches/BranchesScanner.h"
#include "support/BenchGit.h"
#include "support/PeakMemory.h"

#include "../tests/support/AwaitTask.h"
#include "support/CoreBenchMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <map>
#include <memory>

#include <sys/resource.h>

using namespace tallix;

namespace {

enum class Config { normal, longFilter, manyPins };

QByteArray appended(Config config) {
    QByteArray text;
    switch (config) {
    case Config::normal:
        break;
    case Config::longFilter:
        text = "[filter \"a\"]\n" + QByteArray("\tx = y\n").repeated(400000);
        break;
    case Config::manyPins:
        for (int i = 0; i < 60000; ++i)
            text += "[submodule \"s" + QByteArray::number(i) + "\"]\n\tignore = all\n";
        break;
    }
    return text;
}

struct Fixture {
    QTemporaryDir dir;
    QString app = dir.path() + QStringLiteral("/app");
    QString home = dir.path() + QStringLiteral("/home");

    explicit Fixture(Config config) {
        bench::isolateGit();
        QDir().mkpath(app);
        QDir().mkpath(home);
        bench::runGit(app, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                            QStringLiteral("main")});
        for (int i = 0; i < 20; ++i) {
            QFile file(app + QStringLiteral("/file%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(2000, char('a' + i)));
        }
        bench::runGit(app, {QStringLiteral("add"), QStringLiteral(".")});
        bench::runGit(app, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("Start")});
        for (int w = 0; w < 4; ++w)
            bench::runGit(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                QStringLiteral("-b"), QStringLiteral("topic-%1").arg(w),
                                dir.path() + QStringLiteral("/wt-%1").arg(w)});
        QFile file(app + QStringLiteral("/.git/config"));
        file.open(QIODevice::Append);
        file.write(appended(config));
    }

    BranchesScanner::Environment environment() const {
        BranchesScanner::Environment environment;
        environment.home = home;
        environment.cacheFile = dir.path() + QStringLiteral("/cache/branches-v1.json");
        environment.deletionLogFile = dir.path() + QStringLiteral("/branch-deletions.json");
        environment.git = *GitClient::find();
        environment.addedFolders = [app = app] { return QStringList{app}; };
        return environment;
    }
};

Fixture& fixture(Config config) {
    static std::map<Config, std::unique_ptr<Fixture>> fixtures;
    std::unique_ptr<Fixture>& f = fixtures[config];
    if (!f)
        f = std::make_unique<Fixture>(config);
    return *f;
}

double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ColdScan(benchmark::State& state) {
    const Config config = Config(state.range(0));
    Fixture& f = fixture(config);
    static const char* names[] = {"normal", "long-filter", "many-pins"};
    double cpu = 0, mainCPU = 0, peakRise = 0;
    int notChecked = 0;
    for (auto _ : state) {
        const BranchesScanner::Environment environment = f.environment();
        QFile::remove(environment.cacheFile);
        BranchesScanner scanner(environment);
        bench::resetPeak();
        const qint64 before = bench::statusKiB("VmRSS:");
        const double processStart = cpuSeconds(RUSAGE_SELF);
        const double mainStart = cpuSeconds(RUSAGE_THREAD);
        CALLGRIND_ZERO_STATS;
        test::await(scanner.scan(false, {}));
        CALLGRIND_DUMP_STATS_AT(names[int(config)]);
        mainCPU += cpuSeconds(RUSAGE_THREAD) - mainStart;
        cpu += cpuSeconds(RUSAGE_SELF) - processStart;
        peakRise += double(bench::statusKiB("VmHWM:") - before);
        notChecked = 0;
        for (const WorkItem& item : scanner.currentSnapshot().items)
            if (item.worktreePath && item.facts.changesUnread)
                ++notChecked;
    }
    const double runs = double(state.iterations());
    state.counters["cpuSeconds"] = cpu / runs;
    state.counters["mainThreadCPUSeconds"] = mainCPU / runs;
    state.counters["peakRiseKiB"] = peakRise / runs;
    state.counters["worktreesNotChecked"] = notChecked;
}

} // namespace

BENCHMARK(ColdScan)
    ->Arg(int(Config::normal))
    ->Arg(int(Config::longFilter))
    ->Arg(int(Config::manyPins))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
