// Links: tallix_branches
// Clearing a merged worktree whose ignored node_modules holds 50,000 files, on a real
// repository: the row's move aside and record (the deleter's git steps with the folder
// handed over, then the deletion log written), the whole clearing run of the scanner (its
// fresh re-check included) with the longest stall of the main thread meanwhile, the
// background deletion of the moved folder, and for comparison what the same removal costs
// done in place: git worktree remove, and rm -rf. Then one run clearing 50 small worktrees,
// where the records and notes written per row weigh most, beside a log empty or holding the
// records of thousands of earlier rows. Then thousands of merged branch rows of a repository as
// agents leave it, cleared in one run (20,000 of a repository whose branches were merged by
// ancestry), and some of them restored after, one alone and ten in one run, also beside a long
// log of earlier rows. Then 1,000 merged branch rows whose branches are pushed with their upstreams
// and descriptions set, cleared in one run with their settings. Then a whole review of an agent
// repository, beside an empty log and beside one of 5,000 earlier rows, and its first 60 worktree
// rows alone, with the deletion log's writes and the walks of the processes counted per worktree
// row.
#include "core/async/PoolExit.h"
#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesScanner.h"
#include "core/branches/DeletionLog.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/RestoreOutcome.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/folderusers/FolderUsers.h"

#include "../tests/support/AwaitTask.h"
#include "../tests/support/FileWrites.h"
#include "support/AgentWorld.h"
#include "support/BenchGit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

using namespace tallix;
using tallix::test::await;

namespace {

constexpr int files = 50000;

// A scanner of the repository at app alone, its files under root, with no sessions or programs.
BranchesScanner::Environment benchEnvironment(const QString& root, const QString& app, const QString& logFile,
                                              const QString& pendingFile, const GitClient& git) {
    BranchesScanner::Environment environment;
    environment.home = root + QStringLiteral("/home");
    environment.cacheFile = root + QStringLiteral("/cache/branches-v1.json");
    environment.deletionLogFile = logFile;
    environment.pendingRemovalsFile = pendingFile;
    environment.git = git;
    environment.addedFolders = [app] { return QStringList{app}; };
    environment.processes = [] { return std::optional(QList<WorkProcess>()); };
    environment.indexSessions = [](const SessionLogIndexer&, const SessionLogIndex&) {
        return SessionLogIndex();
    };
    return environment;
}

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
    bench::CountingGit gits{root};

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
        return benchEnvironment(root, app, logFile, pendingFile, gits.counting);
    }

    void logEarlierRows(int count) const { writeEarlierRows(logFile, app, count); }

    // A log already holding the finished records of earlier rows (branches of the repository
    // long gone), as one does after thousands were cleared; withSettings: each with its branch's
    // upstream and description, as an agent's branch leaves them.
    static void writeEarlierRows(const QString& logFile, const QString& app, int count,
                                 bool withSettings = false) {
        QList<DeletionRecord> records;
        for (int i = 0; i < count; ++i) {
            DeletionRecord record;
            record.id = QUuid::createUuid();
            record.repositoryDirectory = app + QStringLiteral("/.git");
            record.repositoryName = QStringLiteral("app");
            record.displayName = QStringLiteral("agent/earlier-%1").arg(i);
            record.branch = record.displayName;
            record.tip = QString::fromLatin1(QByteArray::number(i, 16).rightJustified(40, '0'));
            record.upstream = QStringLiteral("origin/") + record.displayName;
            record.branchWasDeleted = true;
            record.deletedAt = QDateTime::currentDateTimeUtc();
            if (withSettings)
                record.settings = QList<BranchSetting>{
                    {QStringLiteral("remote"), QStringLiteral("origin")},
                    {QStringLiteral("merge"), QStringLiteral("refs/heads/") + record.displayName},
                    {QStringLiteral("description"), QStringLiteral("Task %1, as the agent left it").arg(i)}};
            records.append(record);
        }
        QDir().mkpath(QFileInfo(logFile).path());
        QSaveFile log(logFile);
        log.open(QIODevice::WriteOnly);
        log.write(DeletionLog::encoded(records));
        log.commit();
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

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Argument: the records of earlier rows the log holds. The run's time per worktree is what a
// worktree costs beyond its move (the move itself is one rename).
void FiftyWorktreesInOneRun(benchmark::State& state) {
    constexpr int worktrees = 50;
    const int earlier = int(state.range(0));
    double seconds = 0, mainThreadCpu = 0;
    qint64 gitRuns = 0, logWrites = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene(worktrees);
        scene.logEarlierRows(earlier);
        BranchesScanner scanner(scene.environment());
        await(scanner.scan(false, {}));
        QList<WorkItem> rows;
        for (const WorkItem& item : scanner.currentSnapshot().items)
            if (item.worktreePath && !item.facts.isMainCopy)
                rows.append(item);
        scene.gits.runs();
        test::FileWrites writes(scene.logFile);
        QElapsedTimer run;
        run.start();
        const double cpuBefore = threadCpuSeconds();
        state.ResumeTiming();

        const BranchesScanner::Clearing clearing = await(scanner.deleteItems(rows, {}));

        state.PauseTiming();
        seconds = double(run.nsecsElapsed()) / 1e9;
        mainThreadCpu = threadCpuSeconds() - cpuBefore;
        gitRuns = scene.gits.runs();
        logWrites = writes.take();
        await(scanner.removalsDone());
        int deleted = 0;
        for (const DeletionOutcome& outcome : clearing.outcomes)
            deleted += outcome.kind() == DeletionOutcome::Kind::deleted ? 1 : 0;
        if (rows.size() != worktrees || deleted != worktrees)
            state.SkipWithError("not every worktree was cleared");
        state.ResumeTiming();
    }
    state.counters["worktrees"] = worktrees;
    state.counters["earlierRecords"] = earlier;
    state.counters["msPerWorktree"] = seconds * 1000 / worktrees;
    state.counters["gitRunsPerWorktree"] = double(gitRuns) / worktrees;
    state.counters["mainThreadCpuMsPerWorktree"] = mainThreadCpu * 1000 / worktrees;
    state.counters["logWrites"] = double(logWrites);
}

// A repository as agents leave it: `branches` branches off its first commit, four in five merged
// into main (by merge commits, squashed from two commits, or rebased, in turn; or, by ancestry,
// each branch's work a commit of main's own line, as a fast-forward leaves it), the rest not;
// `worktrees` of the unmerged ones checked out in linked worktrees; its refs packed.
struct AgentRepository {
    QTemporaryDir dir;
    QString root = dir.path();
    QString app = root + QStringLiteral("/app");
    QString logFile = root + QStringLiteral("/support/branch-deletions.json");
    bench::CountingGit gits{root};

    AgentRepository(int branches, int worktrees, bool ancestry) {
        QDir().mkpath(app);
        bench::runGit(app, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                            QStringLiteral("main")});
        bench::FastImportStream history;
        const int first = history.commit("refs/heads/main", std::nullopt, "init\n", {{"README", "init\n"}});
        int mainTip = first;
        const int merged = branches * 4 / 5;
        for (int i = 0; i < branches; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray ref = "refs/heads/agent/task-" + n;
            // A hundred to a folder: main's history rewrites only the folders a commit changes.
            const QByteArray file = "work/" + QByteArray::number(i / 100) + "/" + n + ".txt";
            const QByteArray message = "Work on task " + n + "\n";
            if (i >= merged) {
                history.commit(ref, first, message, {{file, "unmerged " + n + "\n"}});
                continue;
            }
            if (ancestry) {
                mainTip = history.commit("refs/heads/main", mainTip, message, {{file, "work " + n + "\n"}});
                history.reset(ref, mainTip);
                continue;
            }
            mainTip = history.mergedTask(ref, first, mainTip, i, file);
        }
        bench::importAndPush(app, history.stream, root + QStringLiteral("/origin.git"), false);
        bench::runGit(app, {QStringLiteral("pack-refs"), QStringLiteral("--all")});
        for (int k = 0; k < worktrees; ++k)
            bench::runGit(app, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                root + QStringLiteral("/wt-%1").arg(k),
                                QStringLiteral("agent/task-%1").arg(merged + k)});
    }

    BranchesScanner::Environment environment() const {
        return benchEnvironment(root, app, logFile, root + QStringLiteral("/support/pending-removals.json"),
                                gits.counting);
    }
};

struct RestoreFigures {
    qint64 oneMs = -1, tenMs = -1, oneLogWrites = -1, tenLogWrites = -1;
    double oneMainThreadCpu = -1;
    bool restoredAll = true;

    void count(benchmark::State& state) const {
        state.counters["restoreOneBranchMs"] = double(oneMs);
        state.counters["restoreOneMainThreadCpuMs"] = oneMainThreadCpu * 1000;
        state.counters["restoreTenBranchesInOneRunMs"] = double(tenMs);
        state.counters["restoreOneLogWrites"] = double(oneLogWrites);
        state.counters["restoreTenLogWrites"] = double(tenLogWrites);
    }
};

// Eleven cleared branch rows back: one of them from a log holding them all, then ten in one run, as
// a Restore of several rows runs them.
RestoreFigures restoreEleven(BranchesScanner& scanner, QList<DeletionRecord> records,
                             test::FileWrites& writes) {
    RestoreFigures figures;
    writes.take();
    QElapsedTimer restoring;
    restoring.start();
    const double cpuBefore = threadCpuSeconds();
    figures.restoredAll = await(scanner.undo(records.takeFirst())) == RestoreOutcome::restored();
    figures.oneMs = restoring.elapsed();
    figures.oneMainThreadCpu = threadCpuSeconds() - cpuBefore;
    figures.oneLogWrites = writes.take();
    restoring.restart();
    for (qsizetype i = 0; i < records.size(); ++i)
        figures.restoredAll =
            await(scanner.undo(records[i], i + 1 < records.size())) == RestoreOutcome::restored() &&
            figures.restoredAll;
    figures.tenMs = restoring.elapsed();
    figures.tenLogWrites = writes.take();
    return figures;
}

// Arguments: branches, merged branch rows cleared, worktrees, and 1 where the merged branches were
// merged by ancestry (fast-forward: their rows read as holding nothing of their own, which the
// safe lane clears as it clears the merged). Timed: the clearing run alone.
void ClearingAgentBranches(benchmark::State& state) {
    const int branches = int(state.range(0));
    const int cleared = int(state.range(1));
    const int worktrees = int(state.range(2));
    const bool ancestry = state.range(3) != 0;
    qint64 longest = 0, publications = 0, gitRuns = 0, logWrites = 0, deleted = 0;
    double seconds = 0, mainThreadCpu = 0;
    RestoreFigures restores;
    for (auto _ : state) {
        state.PauseTiming();
        AgentRepository repository(branches, worktrees, ancestry);
        BranchesScanner scanner(repository.environment());
        await(scanner.scan(false, {}));
        QList<WorkItem> rows;
        for (const WorkItem& item : scanner.currentSnapshot().items)
            if (!item.worktreePath && rows.size() < cleared &&
                (item.status() == WorkStatus::merged || item.status() == WorkStatus::empty))
                rows.append(item);
        if (rows.size() < cleared) {
            state.SkipWithError("fewer merged rows than asked for");
            break;
        }
        repository.gits.runs();
        test::FileWrites writes(repository.logFile);
        publications = 0;
        const BranchesScanner::Publish publish = [&](BranchesSnapshot) -> QCoro::Task<void> {
            ++publications;
            co_return;
        };
        StallWatch watch;
        QElapsedTimer run;
        run.start();
        const double cpuBefore = threadCpuSeconds();
        state.ResumeTiming();

        const BranchesScanner::Clearing clearing = await(scanner.deleteItems(rows, publish));

        state.PauseTiming();
        seconds = double(run.nsecsElapsed()) / 1e9;
        mainThreadCpu = threadCpuSeconds() - cpuBefore;
        longest = watch.longest;
        gitRuns = repository.gits.runs();
        logWrites = writes.take();
        deleted = 0;
        QList<DeletionRecord> records;
        for (const DeletionOutcome& outcome : clearing.outcomes)
            if (outcome.kind() == DeletionOutcome::Kind::deleted) {
                ++deleted;
                if (records.size() < 11)
                    records.append(*outcome.record());
            }
        if (deleted != cleared)
            state.SkipWithError("not every row was cleared");
        if (records.size() == 11) {
            restores = restoreEleven(scanner, records, writes);
            if (!restores.restoredAll)
                state.SkipWithError("a branch was not restored");
        }
        state.ResumeTiming();
    }
    state.counters["rows"] = cleared;
    state.counters["deleted"] = double(deleted);
    // The run alone: the benchmark's own time also holds the repository's removal.
    state.counters["clearingSeconds"] = seconds;
    state.counters["msPerRow"] = cleared > 0 ? seconds * 1000 / cleared : 0;
    state.counters["gitRuns"] = double(gitRuns);
    state.counters["logWrites"] = double(logWrites);
    state.counters["publications"] = double(publications);
    state.counters["longestMainThreadStallMs"] = double(longest);
    state.counters["mainThreadCpuMs"] = mainThreadCpu * 1000;
    restores.count(state);
}

// Argument: the records of earlier rows the log holds. Eleven merged branch rows are cleared
// beside them, then restored as above: what a Restore costs beside a long log, without clearing
// thousands first.
void RestoreBesideALongLog(benchmark::State& state) {
    const int earlier = int(state.range(0));
    RestoreFigures restores;
    for (auto _ : state) {
        state.PauseTiming();
        AgentRepository repository(15, 0, false);
        Scene::writeEarlierRows(repository.logFile, repository.app, earlier);
        BranchesScanner scanner(repository.environment());
        await(scanner.scan(false, {}));
        QList<WorkItem> rows;
        for (const WorkItem& item : scanner.currentSnapshot().items)
            if (!item.worktreePath && rows.size() < 11 &&
                (item.status() == WorkStatus::merged || item.status() == WorkStatus::empty))
                rows.append(item);
        const BranchesScanner::Clearing clearing = await(scanner.deleteItems(rows, {}));
        QList<DeletionRecord> records;
        for (const DeletionOutcome& outcome : clearing.outcomes)
            if (outcome.kind() == DeletionOutcome::Kind::deleted)
                records.append(*outcome.record());
        if (records.size() != 11) {
            state.SkipWithError("not every row was cleared");
            break;
        }
        test::FileWrites writes(repository.logFile);
        state.ResumeTiming();
        restores = restoreEleven(scanner, records, writes);
        state.PauseTiming();
        if (!restores.restoredAll)
            state.SkipWithError("a branch was not restored");
        state.ResumeTiming();
    }
    state.counters["earlierRecords"] = earlier;
    restores.count(state);
}

// A whole agent repository cleared in one run, as a person clears the review the board offers
// (bench::AgentWorld), with a git that notes each run. Built once per process for each kind of
// refs (BENCH_AGENT_WORLD=<folder> keeps it there as a tar for later runs, and builds); each case
// clears a copy restored at the same place.
struct ReviewWorld {
    QTemporaryDir dir;
    const bench::AgentWorld::Refs refs;
    bench::AgentWorld world{qEnvironmentVariableIsSet("BENCH_AGENT_WORLD")
                                ? qEnvironmentVariable("BENCH_AGENT_WORLD")
                                : dir.path(),
                            refs};
    QString app = world.app;
    QString logFile = world.root + QStringLiteral("/support/branch-deletions.json");
    QString calls = dir.path() + QStringLiteral("/calls");
    QString countingGit = dir.path() + QStringLiteral("/git");
    QString slow =
        dir.path() + QStringLiteral("/slow"); // while it is there, each git run waits a second first

    static ReviewWorld& once(bench::AgentWorld::Refs refs) {
        if (refs == bench::AgentWorld::Refs::packed) {
            static ReviewWorld packed(refs);
            return packed;
        }
        static ReviewWorld loose(refs);
        return loose;
    }

    explicit ReviewWorld(bench::AgentWorld::Refs kind) : refs(kind) {
        QFile script(countingGit);
        script.open(QIODevice::WriteOnly);
        script.write(
            QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n[ -e '%3' ] && sleep 1\nexec '%2' \"$@\"\n")
                .arg(calls, GitClient::find()->executable(), slow)
                .toUtf8());
        script.close();
        QFile::setPermissions(countingGit, QFile::ReadOwner | QFile::ExeOwner);
    }

    void restore() {
        world.restore();
        QFile::remove(calls);
    }

    BranchesScanner::Environment environment() const {
        return benchEnvironment(world.root, app, logFile,
                                world.root + QStringLiteral("/support/pending-removals.json"),
                                GitClient(countingGit));
    }

    // The git runs since the last call, by command (the first word that is no option of git's own,
    // with the next for a worktree's: a list is a read of the repository, a remove a row's).
    QMap<QString, qint64> runs() const {
        QMap<QString, qint64> byCommand;
        QFile file(calls);
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QList<QByteArray> words = line.split(' ');
                for (qsizetype i = 0; i < words.size(); ++i) {
                    const QByteArray& word = words[i];
                    if (word == "-c" || word == "-C") {
                        ++i;
                        continue;
                    }
                    if (word.isEmpty() || word.startsWith('-'))
                        continue;
                    QString command = QString::fromUtf8(word);
                    if (word == "worktree" && i + 1 < words.size())
                        command += u'_' + QString::fromUtf8(words[i + 1]);
                    ++byCommand[command];
                    break;
                }
            }
        }
        QFile::remove(calls);
        return byCommand;
    }

    // The rows the board offers as safe to clear, in the clearing's order.
    QList<WorkItem> review(BranchesScanner& scanner) const {
        await(scanner.scan(false, {}));
        QList<WorkItem> rows;
        for (const WorkItem& item : scanner.currentSnapshot().items)
            if (BranchesBoard::lane(item) == WorkLane::safeToClear)
                rows.append(item);
        return BranchesScanner::clearingOrder(rows);
    }
};

// What a clearing run writes into the deletion log and how often it walks the processes, counted
// from the last take().
struct RowCosts {
    static inline std::atomic<qint64> writes{0}, bytes{0}, walks{0};

    RowCosts() {
        DeletionLog::writeWatch = [](qint64 written) {
            ++writes;
            bytes += written;
        };
        FolderUsers::walkWatch = [] { ++walks; };
        take();
    }
    ~RowCosts() {
        DeletionLog::writeWatch = nullptr;
        FolderUsers::walkWatch = nullptr;
    }
    RowCosts(const RowCosts&) = delete;
    RowCosts& operator=(const RowCosts&) = delete;

    struct Taken {
        qint64 writes = 0, bytes = 0, walks = 0;
    };
    Taken take() { return {writes.exchange(0), bytes.exchange(0), walks.exchange(0)}; }
};

// The whole review of the agent world cleared in one run: its worktrees first, then its branches.
// Arguments: 0, its refs loose, as agents leave them; 1, packed, as after a `git gc`; then the
// records of earlier rows the deletion log holds (each with its branch's settings, as this
// clearing's records have them); then the worktree rows cleared, 0 for the whole review (its
// worktree rows first in the clearing's order, the largest first, then no branch row). The git runs
// are counted for the whole run and for its worktrees alone (up to the publication that counts
// them all done, which may hold a first batch of branches), and the log's writes and the walks of
// the processes per worktree row over that part. After the run, what removing the deleted
// branches' settings one git each costs on their own (a copy of the config as it was, with git's
// `config --remove-section` per branch).
void ClearingAWholeAgentReview(benchmark::State& state) {
    ReviewWorld& world = ReviewWorld::once(state.range(0) != 0 ? bench::AgentWorld::Refs::packed
                                                               : bench::AgentWorld::Refs::loose);
    const int earlier = int(state.range(1));
    const int worktreesAlone = int(state.range(2));
    double seconds = 0, worktreeSeconds = 0, removalSeconds = 0;
    qint64 worktreeRows = 0, branchRows = 0, deletedWorktrees = 0, deletedBranches = 0, longest = 0;
    qint64 logBytesBefore = 0;
    QMap<QString, qint64> runs, worktreeRuns;
    RowCosts::Taken worktreeCosts, branchCosts;
    for (auto _ : state) {
        state.PauseTiming();
        world.restore();
        if (earlier > 0)
            Scene::writeEarlierRows(world.logFile, world.app, earlier, true);
        logBytesBefore = QFileInfo(world.logFile).size();
        const QString configBefore = world.dir.path() + QStringLiteral("/config-before");
        QFile::remove(configBefore);
        QFile::copy(world.app + QStringLiteral("/.git/config"), configBefore);
        BranchesScanner scanner(world.environment());
        QList<WorkItem> rows = world.review(scanner);
        if (worktreesAlone > 0) {
            rows.removeIf([](const WorkItem& row) { return !row.worktreePath; });
            rows = rows.mid(0, worktreesAlone);
        }
        worktreeRows = std::count_if(rows.cbegin(), rows.cend(),
                                     [](const WorkItem& row) { return row.worktreePath.has_value(); });
        branchRows = rows.size() - worktreeRows;
        world.runs();
        RowCosts costs;
        QElapsedTimer run;
        const BranchesScanner::Publish publish = [&](BranchesSnapshot snapshot) -> QCoro::Task<void> {
            if (worktreeSeconds == 0 && snapshot.activity.done() >= worktreeRows) {
                worktreeSeconds = double(run.nsecsElapsed()) / 1e9;
                worktreeRuns = world.runs();
                worktreeCosts = costs.take();
            }
            co_return;
        };
        worktreeSeconds = 0;
        worktreeRuns.clear();
        StallWatch watch;
        run.start();
        state.ResumeTiming();

        const BranchesScanner::Clearing clearing = await(scanner.deleteItems(rows, publish));

        state.PauseTiming();
        seconds = double(run.nsecsElapsed()) / 1e9;
        longest = watch.longest;
        // No publication came after the worktree rows: the run held nothing else.
        if (worktreeSeconds == 0) {
            worktreeSeconds = seconds;
            worktreeRuns = world.runs();
            worktreeCosts = costs.take();
        }
        branchCosts = costs.take();
        runs = world.runs();
        for (auto it = worktreeRuns.cbegin(); it != worktreeRuns.cend(); ++it)
            runs[it.key()] += it.value();
        deletedWorktrees = deletedBranches = 0;
        QStringList deletedBranchNames;
        for (const DeletionOutcome& outcome : clearing.outcomes) {
            if (outcome.kind() != DeletionOutcome::Kind::deleted)
                continue;
            (outcome.record()->worktreePath ? deletedWorktrees : deletedBranches) += 1;
            if (outcome.record()->branchWasDeleted && outcome.record()->branch)
                deletedBranchNames.append(*outcome.record()->branch);
        }
        await(scanner.removalsDone());
        QElapsedTimer removal;
        removal.start();
        for (const QString& branch : std::as_const(deletedBranchNames))
            bench::runGit(world.dir.path(),
                          {QStringLiteral("config"), QStringLiteral("--file"), configBefore,
                           QStringLiteral("--remove-section"), QStringLiteral("branch.") + branch});
        removalSeconds = double(removal.nsecsElapsed()) / 1e9;
        if (deletedWorktrees + deletedBranches != rows.size())
            state.SkipWithError("not every offered row was cleared");
        state.ResumeTiming();
    }
    state.counters["worktreeRows"] = double(worktreeRows);
    state.counters["branchRows"] = double(branchRows);
    state.counters["deletedWorktrees"] = double(deletedWorktrees);
    state.counters["deletedBranches"] = double(deletedBranches);
    state.counters["clearingSeconds"] = seconds;
    state.counters["worktreePhaseSeconds"] = worktreeSeconds;
    state.counters["branchPhaseSeconds"] = seconds - worktreeSeconds;
    state.counters["settingsRemovalAloneSeconds"] = removalSeconds;
    state.counters["longestMainThreadStallMs"] = double(longest);
    state.counters["earlierRecords"] = earlier;
    state.counters["logBytesBefore"] = double(logBytesBefore);
    qint64 total = 0;
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        total += it.value();
        if (it.value() >= 50)
            state.counters["gitRuns_" + it.key().toStdString()] = double(it.value());
    }
    state.counters["gitRuns"] = double(total);
    const auto perWorktreeRow = [worktreeRows](double value) {
        return worktreeRows > 0 ? value / double(worktreeRows) : 0;
    };
    // As the app's measure gives them (scripts/measure-clearing.sh): per worktree row cleared.
    for (const char* command : {"status", "rev-parse", "worktree_remove", "update-ref", "worktree_list"})
        state.counters[std::string("perWorktreeRow_") + command] =
            perWorktreeRow(double(worktreeRuns.value(QString::fromLatin1(command))));
    state.counters["perWorktreeRow_logWrites"] = perWorktreeRow(double(worktreeCosts.writes));
    state.counters["perWorktreeRow_logBytes"] = perWorktreeRow(double(worktreeCosts.bytes));
    state.counters["perWorktreeRow_processWalks"] = perWorktreeRow(double(worktreeCosts.walks));
    state.counters["logWrites"] = double(worktreeCosts.writes + branchCosts.writes);
}

// Stop After Current Item pressed in the middle of the whole review's run: arguments 0, 5 s after
// it began (among the worktrees); 1, 0.2 s after its worktrees are done (among the branches, which
// take a second or two); 2, 20 s after it began with a slow git (each run a second late, from the
// clearing on). Timed: from the press until the run ends (-1: the run ended before the press). The
// world's refs loose.
void StoppingAWholeAgentReview(benchmark::State& state) {
    ReviewWorld& world = ReviewWorld::once(bench::AgentWorld::Refs::loose);
    const bool amongBranches = state.range(0) == 1;
    const bool slowGit = state.range(0) == 2;
    double untilEnd = 0, pressedAt = 0;
    qint64 cleared = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.restore();
        BranchesScanner scanner(world.environment());
        const QList<WorkItem> rows = world.review(scanner);
        if (slowGit)
            Scene::write(world.slow, "");
        const qsizetype worktreeRows = std::count_if(
            rows.cbegin(), rows.cend(), [](const WorkItem& row) { return row.worktreePath.has_value(); });
        const CancelToken stop;
        QElapsedTimer run, sincePress;
        QTimer press;
        press.setSingleShot(true);
        QObject::connect(&press, &QTimer::timeout, &press, [&] {
            pressedAt = double(run.nsecsElapsed()) / 1e9;
            sincePress.start();
            stop.cancel();
        });
        const BranchesScanner::Publish publish = [&](BranchesSnapshot snapshot) -> QCoro::Task<void> {
            if (amongBranches && !press.isActive() && !sincePress.isValid() &&
                snapshot.activity.done() >= worktreeRows)
                press.start(200);
            co_return;
        };
        run.start();
        if (!amongBranches)
            press.start(slowGit ? 20000 : 5000);
        state.ResumeTiming();

        const BranchesScanner::Clearing clearing = await(scanner.deleteItems(rows, publish, stop));

        state.PauseTiming();
        untilEnd = sincePress.isValid() ? double(sincePress.nsecsElapsed()) / 1e9 : -1;
        QFile::remove(world.slow);
        cleared =
            std::count_if(clearing.outcomes.cbegin(), clearing.outcomes.cend(), [](const DeletionOutcome& o) {
                return o.kind() == DeletionOutcome::Kind::deleted;
            });
        await(scanner.removalsDone());
        state.ResumeTiming();
    }
    state.counters["pressedAtSeconds"] = pressedAt;
    state.counters["pressToEndSeconds"] = untilEnd;
    state.counters["rowsCleared"] = double(cleared);
}

// Argument: the merged branch rows cleared. A repository of a quarter more branches than that, off
// its first commit, the cleared ones merged into main by merge commits; every branch pushed, with
// its remote-tracking ref, its upstream set and a description of its own, as agents leave them;
// its refs packed. Timed: the clearing run alone, the branches' settings removed with them.
void ClearingPushedBranchesWithSettings(benchmark::State& state) {
    const int cleared = int(state.range(0));
    const int branches = cleared * 5 / 4;
    double seconds = 0;
    qint64 gitRuns = 0, deleted = 0, sectionsLeft = -1;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString root = dir.path();
        const QString app = root + QStringLiteral("/app");
        const QString origin = root + QStringLiteral("/origin.git");
        const QString logFile = root + QStringLiteral("/support/branch-deletions.json");
        bench::CountingGit gits(root);
        QDir().mkpath(app);
        bench::runGit(app, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                            QStringLiteral("main")});
        bench::FastImportStream history;
        const int first = history.commit("refs/heads/main", std::nullopt, "init\n", {{"README", "init\n"}});
        int mainTip = first;
        QByteArray sections;
        for (int i = 0; i < branches; ++i) {
            const QByteArray n = QByteArray::number(i);
            const QByteArray name = "agent/task-" + n;
            const QByteArray file = "work/" + QByteArray::number(i / 100) + "/" + n + ".txt";
            const int tip = history.commit("refs/heads/" + name, first, "Work on task " + n + "\n",
                                           {{file, "work " + n + "\n"}});
            if (i < cleared)
                mainTip = history.commit("refs/heads/main", mainTip, "Merge task " + n + "\n",
                                         {{file, "work " + n + "\n"}}, tip);
            // As git writes what `push -u` and `branch --edit-description` set.
            sections += "[branch \"" + name + "\"]\n\tremote = origin\n\tmerge = refs/heads/" + name +
                        "\n\tdescription = Task " + n + ", as the agent left it\n";
        }
        bench::importAndPush(app, history.stream, origin, true);
        bench::runGit(app, {QStringLiteral("pack-refs"), QStringLiteral("--all")});
        QFile config(app + QStringLiteral("/.git/config"));
        config.open(QIODevice::Append);
        config.write(sections);
        config.close();

        BranchesScanner scanner(benchEnvironment(
            root, app, logFile, root + QStringLiteral("/support/pending-removals.json"), gits.counting));
        await(scanner.scan(false, {}));
        QList<WorkItem> rows;
        for (const WorkItem& item : scanner.currentSnapshot().items)
            if (!item.worktreePath && item.status() == WorkStatus::merged)
                rows.append(item);
        if (rows.size() != cleared) {
            state.SkipWithError("not as many merged rows as asked for");
            break;
        }
        gits.runs();
        QElapsedTimer run;
        run.start();
        state.ResumeTiming();

        const BranchesScanner::Clearing clearing = await(scanner.deleteItems(rows, {}));

        state.PauseTiming();
        seconds = double(run.nsecsElapsed()) / 1e9;
        gitRuns = gits.runs();
        deleted = 0;
        for (const DeletionOutcome& outcome : clearing.outcomes)
            deleted += outcome.kind() == DeletionOutcome::Kind::deleted ? 1 : 0;
        config.open(QIODevice::ReadOnly);
        sectionsLeft = config.readAll().count("[branch \"");
        config.close();
        if (deleted != cleared || sectionsLeft != branches - cleared)
            state.SkipWithError("not every row was cleared with its settings");
        state.ResumeTiming();
    }
    state.counters["rows"] = cleared;
    state.counters["deleted"] = double(deleted);
    state.counters["sectionsLeft"] = double(sectionsLeft);
    // The run alone: the benchmark's own time also holds the repository's making and removal.
    state.counters["clearingSeconds"] = seconds;
    state.counters["msPerRow"] = cleared > 0 ? seconds * 1000 / cleared : 0;
    state.counters["gitRuns"] = double(gitRuns);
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
BENCHMARK(FiftyWorktreesInOneRun)->Arg(0)->Arg(2400)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ClearingAgentBranches)
    ->Args({3000, 100, 200, 0})
    ->Args({3000, 2400, 200, 0})
    ->Args({25000, 20000, 0, 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(RestoreBesideALongLog)
    ->Arg(2400)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(ClearingAWholeAgentReview)
    ->Args({0, 0, 0})
    ->Args({0, 5000, 0})
    ->Args({1, 0, 0})
    ->Args({0, 0, 60})
    ->Args({0, 5000, 60})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(StoppingAWholeAgentReview)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(ClearingPushedBranchesWithSettings)
    ->Arg(1000)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(InPlaceGitWorktreeRemove)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(InPlaceRmRf)->Unit(benchmark::kMillisecond)->Iterations(3);

// `--agent-world=<folder> [--packed-refs]` runs no benchmark: it makes the agent world at
// <folder>/world (or restores it from the tar a first call kept there) for the app's own measure,
// scripts/measure-clearing.sh, and prints the repository's path.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::isolateGit();
    const QStringList arguments = QCoreApplication::arguments();
    for (const QString& argument : arguments) {
        if (!argument.startsWith(QStringLiteral("--agent-world=")))
            continue;
        const QString folder = argument.section(u'=', 1);
        if (folder.isEmpty() || !QDir().mkpath(folder))
            qFatal("no folder for the agent world: %s", qPrintable(argument));
        const bench::AgentWorld world(folder, arguments.contains(QStringLiteral("--packed-refs"))
                                                  ? bench::AgentWorld::Refs::packed
                                                  : bench::AgentWorld::Refs::loose);
        std::printf("%s\n", qPrintable(world.app));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A removal may still run aside: the process ends around it, never tearing down what it uses.
    tallix::PoolExit::afterPoolJobs(0, std::chrono::seconds(2));
    return 0;
}
