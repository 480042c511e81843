// Reading a repository with 50 worktrees and 200 branches: the snapshot, the rows, and a
// probe of every row, as a scan does them one after another. Reports the git runs each
// step costs next to the wall time.
#include "core/git/GitClient.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/RepositoryReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tallix;

namespace {

template <class T> T awaitTask(QCoro::Task<T> task) {
    std::optional<T> result;
    QEventLoop loop;
    auto runner = [](QCoro::Task<T> t, std::optional<T>& out, QEventLoop& l) -> QCoro::Task<void> {
        out = co_await std::move(t);
        l.quit();
    }(std::move(task), result, loop);
    if (!result)
        loop.exec();
    return std::move(*result);
}

void git(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), arguments);
    process.waitForFinished(-1);
    if (process.exitCode() != 0)
        qFatal("git %s failed: %s", qPrintable(arguments.join(u' ')),
               process.readAllStandardError().constData());
}

struct Fixture {
    QTemporaryDir dir;
    QString repository;
    LocatedRepository located;
    QString countLog;
    GitClient counting{QString()};
    GitClient plain{QString()};

    Fixture() {
        qputenv("GIT_CONFIG_GLOBAL", "/dev/null");
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        qputenv("GIT_AUTHOR_NAME", "Bench");
        qputenv("GIT_AUTHOR_EMAIL", "bench@example.invalid");
        qputenv("GIT_COMMITTER_NAME", "Bench");
        qputenv("GIT_COMMITTER_EMAIL", "bench@example.invalid");
        repository = dir.path() + QStringLiteral("/app");
        QDir().mkpath(repository);
        git(repository,
            {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
        for (int i = 0; i < 20; ++i) {
            QFile file(repository + QStringLiteral("/file%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(2000, char('a' + i)));
        }
        git(repository, {QStringLiteral("add"), QStringLiteral(".")});
        git(repository, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("start")});
        // 200 branches, 49 of them checked out in linked worktrees (50 worktrees with main).
        for (int b = 0; b < 200; ++b)
            git(repository, {QStringLiteral("branch"), QStringLiteral("topic-%1").arg(b)});
        for (int w = 0; w < 49; ++w)
            git(repository,
                {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                 dir.path() + QStringLiteral("/wt-%1").arg(w), QStringLiteral("topic-%1").arg(w)});
        located = RepositoryLocator(dir.path(), {}, {}).locate({repository}).repositories.first();
        plain = *GitClient::find();
        countLog = dir.path() + QStringLiteral("/calls");
        const QString script = dir.path() + QStringLiteral("/counting-git");
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("#!/bin/sh\necho x >> '%1'\nexec '%2' \"$@\"\n")
                       .arg(countLog, plain.executable())
                       .toUtf8());
        file.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
        counting = GitClient(script);
    }

    qint64 runs() const {
        QFile file(countLog);
        file.open(QIODevice::ReadOnly);
        const qint64 n = file.readAll().count('\n');
        QFile::remove(countLog);
        return n;
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

QList<WorkItem> readRows(const GitClient& git, const LocatedRepository& located,
                         RepositorySnapshot* snapshot) {
    *snapshot = awaitTask(RepositoryReader::read(git, located));
    return RepositoryReader::items(*snapshot, RepositoryLocator(QDir::homePath(), {}, {}));
}

void ReadSnapshotAndRows(benchmark::State& state) {
    Fixture& f = fixture();
    RepositorySnapshot snapshot;
    f.runs();
    const QList<WorkItem> counted = readRows(f.counting, f.located, &snapshot);
    state.counters["gitRuns"] = double(f.runs());
    state.counters["worktrees"] = double(snapshot.worktrees.size());
    state.counters["branches"] = double(snapshot.branches.size());
    state.counters["rows"] = double(counted.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(readRows(f.plain, f.located, &snapshot).size());
}

void ProbeEveryRow(benchmark::State& state) {
    Fixture& f = fixture();
    RepositorySnapshot snapshot;
    const QList<WorkItem> rows = readRows(f.plain, f.located, &snapshot);
    const auto probeAll = [&](const GitClient& git) {
        qint64 atRisk = 0;
        for (const WorkItem& row : rows)
            atRisk +=
                awaitTask(RepositoryReader::probe(git, row, f.located.commonDirectory, snapshot.baseCommit))
                    .commitsAtRisk.value_or(0);
        return atRisk;
    };
    f.runs();
    probeAll(f.counting);
    const qint64 runs = f.runs();
    state.counters["gitRuns"] = double(runs);
    state.counters["statusRuns"] = double(snapshot.worktrees.size());
    state.counters["rows"] = double(rows.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(probeAll(f.plain));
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
