// Links: tallix_git
// Reading a repository with 50 worktrees and 200 branches: the snapshot, the rows, and a
// probe of every row, as a scan does them one after another. Reports the git runs each
// step costs next to the wall time.
#include "core/git/RepositoryLocator.h"
#include "core/git/reading/GitClient.h"
#include "core/git/reading/RepositoryReader.h"
#include "support/BenchGit.h"

#include "../tests/support/AwaitTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tallix;
using tallix::bench::isolateGit;
using tallix::bench::runGit;
using tallix::test::await;

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString repository;
    LocatedRepository located;
    bench::CountingGit gits{dir.path()};

    Fixture() {
        isolateGit();
        repository = dir.path() + QStringLiteral("/app");
        QDir().mkpath(repository);
        runGit(repository,
               {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        for (int i = 0; i < 20; ++i) {
            QFile file(repository + QStringLiteral("/file%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(2000, char('a' + i)));
        }
        runGit(repository, {QStringLiteral("add"), QStringLiteral(".")});
        runGit(repository, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("start")});
        // 200 branches, 49 of them checked out in linked worktrees (50 worktrees with main).
        for (int b = 0; b < 200; ++b)
            runGit(repository, {QStringLiteral("branch"), QStringLiteral("topic-%1").arg(b)});
        for (int w = 0; w < 49; ++w)
            runGit(repository,
                   {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                    dir.path() + QStringLiteral("/wt-%1").arg(w), QStringLiteral("topic-%1").arg(w)});
        located = RepositoryLocator(dir.path(), {}, {}).locate({repository}).repositories.first();
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

QList<WorkItem> readRows(const GitClient& git, const LocatedRepository& located,
                         RepositorySnapshot* snapshot) {
    *snapshot = await(RepositoryReader::read(git, located));
    return RepositoryReader::items(*snapshot, RepositoryLocator(QDir::homePath(), {}, {}));
}

void ReadSnapshotAndRows(benchmark::State& state) {
    Fixture& f = fixture();
    RepositorySnapshot snapshot;
    f.gits.runs();
    const QList<WorkItem> counted = readRows(f.gits.counting, f.located, &snapshot);
    state.counters["gitRuns"] = double(f.gits.runs());
    state.counters["worktrees"] = double(snapshot.worktrees.size());
    state.counters["branches"] = double(snapshot.branches.size());
    state.counters["rows"] = double(counted.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(readRows(f.gits.plain, f.located, &snapshot).size());
}

void ProbeEveryRow(benchmark::State& state) {
    Fixture& f = fixture();
    RepositorySnapshot snapshot;
    const QList<WorkItem> rows = readRows(f.gits.plain, f.located, &snapshot);
    const auto probeAll = [&](const GitClient& git) {
        qint64 atRisk = 0;
        for (const WorkItem& row : rows)
            atRisk += await(RepositoryReader::probe(git, row, f.located.commonDirectory, snapshot.baseCommit))
                          .commitsAtRisk.value_or(0);
        return atRisk;
    };
    f.gits.runs();
    probeAll(f.gits.counting);
    const qint64 runs = f.gits.runs();
    state.counters["gitRuns"] = double(runs);
    state.counters["statusRuns"] = double(snapshot.worktrees.size());
    state.counters["rows"] = double(rows.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(probeAll(f.gits.plain));
}

} // namespace

BENCHMARK(ReadSnapshotAndRows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ProbeEveryRow)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    fixture(); // built once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
