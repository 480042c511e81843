// Links: tallix_branches
// Clearing a merged worktree whose ignored node_modules holds 50,000 files, on a real
// repository: the row's move aside and record (the deleter's git steps with the folder
// handed over, then the deletion log written), the whole clearing run of the scanner (its
// fresh re-check included) with the longest stall of the main thread meanwhile, the
// background deletion of the moved folder, and for comparison what the same removal costs
// done in place: git worktree remove, and rm -rf. Then one run clearing 50 small worktrees,
// where the records and notes written per row weigh most.
#include "core/branches/BranchesScanner.h"
#include "core/branches/DeletionLog.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/WorkDeleter.h"

#include "../tests/support/AwaitTask.h"
#include "support/BenchGit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tallix;
using tallix::test::await;

namespace {

constexpr int files = 50000;

// A clone on main with a merged branch "feature" checked out in a linked worktree whose
// ignored node_modules holds the files; or with `worktrees` merged branches, each checked out
// in a worktree of its own holding one file.
struct Scene {
    QTemporaryDir dir;
    QString root = dir.path();
    QString app = root + QStringLiteral("/app");
    QString folder = root + QStringLiteral("/wt");
    QString pendingFile = root + QStringLiteral("/support/pending-removals.json");
    QString logFile = root + QStringLiteral("/support/branch-deletions.json");

    explicit Scene(int worktrees = 0) {
        const QString origin = root + QStringLiteral("/origin.git");
        QDir().mkpath(app);
        bench::runGit(app, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                            QStringLiteral("main")});
        write(app + QStringLiteral("/.gitignore"), "node_modules/\n");
        bench::runGit(app, {QStringLiteral("add"), QStringLiteral(".")});
        bench::runGit(app, {QStringLiteral("commit"), QStringLiteral("-qm"), QStringLiteral("init")});
        bench::runGit(root, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("--bare"), origin});
        bench::runGit(app,
                      {QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"), origin});
        const QStringList branches = [&] {
            if (worktrees == 0)
                return QStringList{QStringLiteral("feature")};
            QStringList names;
            for (int i = 0; i < worktrees; ++i)
                names.append(QStringLiteral("feature%1").arg(i));
            return names;
        }();
        for (const QString& branch : branches) {
            bench::runGit(app, {QStringLiteral("checkout"), QStringLiteral("-qb"), branch});
            write(app + u'/' + branch + QStringLiteral(".txt"), "work\n");
            bench::runGit(app, {QStringLiteral("add"), QStringLiteral(".")});
            bench::runGit(app, {QStringLiteral("commit"), QStringLiteral("-qm"), branch});
            bench::runGit(app, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main")});
            bench::runGit(app, {QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--no-ff"),
                                QStringLiteral("-m"), QStringLiteral("merge"), branch});
        }
        bench::runGit(app, {QStringLiteral("push"), QStringLiteral("-q"), QStringLiteral("origin"),
                            QStringLiteral("main")});
        bench::runGit(app, {QStringLiteral("remote"), QStringLiteral("set-head"), QStringLiteral("origin"),
                            QStringLiteral("main")});
        if (worktrees > 0) {
            for (const QString& branch : branches)
                bench::runGit(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                    root + QStringLiteral("/wt-") + branch, branch});
            return;
        }
        bench::runGit(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), folder,
                            QStringLiteral("feature")});
        const QByteArray content(64, 'x');
        for (int i = 0; i < files; ++i) {
            const QString sub = folder + QStringLiteral("/node_modules/pkg%1").arg(i / 500);
            if (i % 500 == 0)
                QDir().mkpath(sub);
            write(sub + QStringLiteral("/f%1.js").arg(i), content);
        }
    }

    static void write(const QString& path, const QByteArray& content) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    BranchesScanner::Environment environment() const {
        BranchesScanner::Environment environment;
        environment.home = root + QStringLiteral("/home");
        environment.cacheFile = root + QStringLiteral("/cache/branches-v1.json");
        environment.deletionLogFile = logFile;
        environment.pendingRemovalsFile = pendingFile;
        environment.git = GitClient(QStringLiteral("/usr/bin/git"));
        environment.addedFolders = [app = app] { return QStringList{app}; };
        environment.processes = [] { return std::optional(QList<WorkProcess>()); };
        environment.indexSessions = [](const SessionLogIndexer&, const SessionLogIndex&) {
            return SessionLogIndex();
        };
        return environment;
    }

    // The worktree row as a scan reads it.
    WorkItem row(BranchesScanner& scanner) const {
        await(scanner.scan(false, {}));
        for (const WorkItem& item : scanner.currentSnapshot().items)
            if (item.worktreePath == folder)
                return item;
        qFatal("no worktree row");
    }
};

// Ticks the main thread every 2 ms and keeps the longest gap between two ticks.
struct StallWatch {
    QTimer timer;
    QElapsedTimer since;
    qint64 longest = 0;

    StallWatch() {
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, &timer,
                         [this] { longest = std::max(longest, since.restart()); });
        since.start();
        timer.start();
    }
};

void MoveAndRecord(benchmark::State& state) {
    qint64 background = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        BranchesScanner scanner(scene.environment());
        const WorkItem row = scene.row(scanner);
        const PendingRemovals pending(scene.pendingFile);
        std::optional<FolderRemoval::MovedFolder> handed;
        state.ResumeTiming();

        const DeletionOutcome outcome = await(WorkDeleter::perform(
            *scene.environment().git, row, row.repositoryID, QDateTime::currentDateTimeUtc(), pending,
            [&](const FolderRemoval::MovedFolder& moved) { handed = moved; }));
        QSaveFile log(scene.logFile);
        QDir().mkpath(QFileInfo(scene.logFile).path());
        log.open(QIODevice::WriteOnly);
        log.write(DeletionLog::encoded({*outcome.record()}));
        log.commit();

        state.PauseTiming();
        if (outcome.kind() != DeletionOutcome::Kind::deleted || !handed)
            state.SkipWithError(qPrintable(outcome.reason()));
        QElapsedTimer deleting;
        deleting.start();
        if (handed)
            FolderRemoval::deleteTree(handed->path, handed->inode);
        background = deleting.elapsed();
        state.ResumeTiming();
    }
    state.counters["files"] = files;
    state.counters["backgroundDeleteMs"] = double(background);
}

void WholeRunWhileTheMainThreadTicks(benchmark::State& state) {
    qint64 longest = 0;
    qint64 untilGone = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        BranchesScanner scanner(scene.environment());
        const WorkItem row = scene.row(scanner);
        StallWatch watch;
        QElapsedTimer gone;
        gone.start();
        state.ResumeTiming();

        const BranchesScanner::Clearing clearing = await(scanner.deleteItems({row}, {}));

        state.PauseTiming();
        await(scanner.removalsDone());
        untilGone = gone.elapsed();
        longest = watch.longest;
        if (clearing.outcomes.size() != 1 ||
            clearing.outcomes.first().kind() != DeletionOutcome::Kind::deleted)
            state.SkipWithError("not cleared");
        state.ResumeTiming();
    }
    state.counters["longestMainThreadStallMs"] = double(longest);
    state.counters["untilFolderGoneMs"] = double(untilGone);
}

void FiftyWorktreesInOneRun(benchmark::State& state) {
    constexpr int worktrees = 50;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene(worktrees);
        BranchesScanner scanner(scene.environment());
        await(scanner.scan(false, {}));
        QList<WorkItem> rows;
        for (const WorkItem& item : scanner.currentSnapshot().items)
            if (item.worktreePath && !item.facts.isMainCopy)
                rows.append(item);
        state.ResumeTiming();

        const BranchesScanner::Clearing clearing = await(scanner.deleteItems(rows, {}));
        await(scanner.removalsDone());

        state.PauseTiming();
        int deleted = 0;
        for (const DeletionOutcome& outcome : clearing.outcomes)
            deleted += outcome.kind() == DeletionOutcome::Kind::deleted ? 1 : 0;
        if (rows.size() != worktrees || deleted != worktrees)
            state.SkipWithError("not every worktree was cleared");
        state.ResumeTiming();
    }
    state.counters["worktrees"] = worktrees;
}

void InPlaceGitWorktreeRemove(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        state.ResumeTiming();
        // Ignored files do not stop it: git deletes the whole folder where it stands.
        bench::runGit(scene.app, {QStringLiteral("worktree"), QStringLiteral("remove"), scene.folder});
    }
}

void InPlaceRmRf(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene;
        state.ResumeTiming();
        QProcess rm;
        rm.start(QStringLiteral("/bin/rm"), {QStringLiteral("-rf"), scene.folder});
        rm.waitForFinished(-1);
    }
}

} // namespace

BENCHMARK(MoveAndRecord)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(WholeRunWhileTheMainThreadTicks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FiftyWorktreesInOneRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(InPlaceGitWorktreeRemove)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(InPlaceRmRf)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::isolateGit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
