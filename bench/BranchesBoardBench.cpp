// Links: tallix_branches
// The board is built on every change of the branches page, and again by the cleanup
// button and its summary: the lanes, the leftover copies, the default ticks of the safe
// lane, the storage summary and the lane totals over 100, 1,000 and 10,000 rows spread
// over 10, 200 and 1,000 repositories, with no filter and with a two-word query inside
// one project.
#include "core/branches/BranchesBoard.h"
#include "core/branches/BranchesStorageSummary.h"
#include "core/branches/ClearSelection.h"
#include "support/CoreBenchMain.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tallix;

namespace {

const QDateTime now = QDateTime(QDate(2025, 6, 11), QTime(12, 0), Qt::UTC);

// Every tenth row of each kind: running, unsaved, pushed, merged with caches only,
// merged keeping a file, empty branch, waiting for ignored files, uncounted, folder gone,
// main branch unknown. Repositories come in pairs of clones of one project, with every
// fifth one alone and every fiftieth unreadable.
BranchesSnapshot makeSnapshot(int rows, int repositories) {
    BranchesSnapshot snapshot;
    for (int r = 0; r < repositories; ++r) {
        RepositoryInfo repository;
        repository.id = QStringLiteral("/home/me/src/proj-%1/.git").arg(r);
        repository.name = QStringLiteral("proj-%1").arg(r);
        if (r % 5 != 4)
            repository.project = ProjectIdentity{QStringLiteral("github.com/acme/p%1").arg(r / 2),
                                                 QStringLiteral("P%1").arg(r / 2)};
        if (r % 50 == 49)
            repository.failure = QStringLiteral("git could not read it");
        snapshot.repositories.append(repository);
    }
    QList<WorkItem> items;
    for (int i = 0; i < rows; ++i) {
        const int r = i % repositories;
        WorkItem item;
        item.repositoryID = snapshot.repositories[r].id;
        item.repositoryName = snapshot.repositories[r].name;
        item.branch = QStringLiteral("feature/topic-%1").arg(i);
        item.subject = QStringLiteral("Fix thing %1 (#%2)").arg(i).arg(100 + i);
        item.committedAt = now.addSecs(-qint64(i) * 7919 % (90 * 86400));
        item.sessions.lastActiveAt = now.addSecs(-qint64(i) * 3571 % (60 * 86400));
        item.sessions.count = i % 3;
        item.sessions.tools = {QStringLiteral("Codex")};
        WorkFacts& facts = item.facts;
        facts.mainBranchKnown = true;
        facts.ownCommits = 1;
        facts.commitsAtRisk = 0;
        const int kind = i % 10;
        const bool hasWorktree = kind == 0 || kind == 1 || kind == 3 || kind == 4 || kind == 6 || kind == 8;
        if (hasWorktree) {
            item.worktreePath = QStringLiteral("/home/me/src/proj-%1/wt-%2").arg(r).arg(i);
            facts.hasWorktree = true;
            facts.folderExists = kind != 8;
            facts.changedFiles = 0;
            facts.untrackedFiles = 0;
            item.ignoredFiles = QStringList{QStringLiteral("node_modules"), QStringLiteral("dist")};
            item.size = FolderSize{qint64(i) * 1048576, qint64(i) * 524288, {}, {}, 0, now, false};
        }
        item.id = item.repositoryID + (hasWorktree ? QStringLiteral("|worktree|") + *item.worktreePath
                                                   : QStringLiteral("|branch|") + *item.branch);
        switch (kind) {
        case 0:
            facts.runningProcesses = 1;
            item.processes = {
                WorkProcess{i, QStringLiteral("node"), *item.worktreePath, 1 << 26, now, {3000}, {}}};
            break;
        case 1:
            facts.changedFiles = 3;
            break;
        case 2:
            facts.ownCommits = 2;
            break;
        case 3:
        case 8:
            facts.merge = MergeEvidence::mergeCommit();
            break;
        case 4:
            facts.merge = MergeEvidence::mergeCommit();
            item.ignoredFiles->append(QStringLiteral(".env"));
            break;
        case 5:
            facts.ownCommits = 0;
            break;
        case 6:
            facts.merge = MergeEvidence::mergeCommit();
            item.ignoredFiles.reset();
            break;
        case 7:
            facts.commitsAtRisk.reset();
            break;
        case 9:
            facts.mainBranchKnown = false;
            break;
        }
        items.append(item);
    }
    // The scanner hands rows out by id, so a repository's rows stand together.
    std::sort(items.begin(), items.end(), [](const WorkItem& a, const WorkItem& b) { return a.id < b.id; });
    snapshot.items = items;
    snapshot.notCheckedFolders = {QStringLiteral("/home/me/Documents"), QStringLiteral("/home/me/Desktop")};
    return snapshot;
}

struct Filter {
    QString query;
    std::optional<QString> project;
};

Filter filter(int64_t filtered) {
    if (!filtered)
        return {};
    return {QStringLiteral("Fix  TOPIC"), QStringLiteral("github.com/acme/p0")};
}

void setCounters(benchmark::State& state) {
    state.counters["rows"] = double(state.range(0));
    state.counters["repositories"] = double(state.range(1));
}

void Make(benchmark::State& state) {
    const BranchesSnapshot snapshot = makeSnapshot(int(state.range(0)), int(state.range(1)));
    const Filter f = filter(state.range(2));
    for (auto _ : state)
        benchmark::DoNotOptimize(BranchesBoard::make(snapshot, f.query, f.project, now));
    setCounters(state);
}

void LeftoverCopies(benchmark::State& state) {
    const BranchesSnapshot snapshot = makeSnapshot(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BranchesBoard::leftoverCopies(snapshot, now));
    setCounters(state);
}

void DefaultTicks(benchmark::State& state) {
    const BranchesBoard board =
        BranchesBoard::make(makeSnapshot(int(state.range(0)), int(state.range(1))), {}, {}, now);
    for (auto _ : state)
        benchmark::DoNotOptimize(ClearSelection(board.safeToClear, now));
    state.counters["safeRows"] = double(board.safeToClear.size());
    setCounters(state);
}

void StorageSummary(benchmark::State& state) {
    const BranchesBoard board =
        BranchesBoard::make(makeSnapshot(int(state.range(0)), int(state.range(1))), {}, {}, now);
    const QList<ToolStorageEntry> tools(12, ToolStorageEntry{QStringLiteral("Codex"), {}, 1 << 30, {}});
    for (auto _ : state)
        benchmark::DoNotOptimize(BranchesStorageSummary(board, tools));
    setCounters(state);
}

void Totals(benchmark::State& state) {
    const BranchesBoard board =
        BranchesBoard::make(makeSnapshot(int(state.range(0)), int(state.range(1))), {}, {}, now);
    for (auto _ : state) {
        benchmark::DoNotOptimize(board.needsLookCount());
        benchmark::DoNotOptimize(board.needsLookBytes());
        benchmark::DoNotOptimize(board.safeBytes());
        benchmark::DoNotOptimize(board.safeFolders);
    }
    setCounters(state);
}

// What one change of the page costs: the page's board, the cleanup button's board, the
// picks, the storage summary and the totals.
void PageChange(benchmark::State& state) {
    const BranchesSnapshot snapshot = makeSnapshot(int(state.range(0)), int(state.range(1)));
    const Filter f = filter(state.range(2));
    for (auto _ : state) {
        const BranchesBoard page = BranchesBoard::make(snapshot, f.query, f.project, now);
        const BranchesBoard whole = BranchesBoard::make(snapshot, {}, {}, now);
        benchmark::DoNotOptimize(ClearSelection(page.safeToClear, now));
        benchmark::DoNotOptimize(BranchesStorageSummary(page, {}));
        benchmark::DoNotOptimize(page.needsLookCount() + page.needsLookBytes() + page.safeBytes());
        benchmark::DoNotOptimize(whole.safeBytes());
    }
    setCounters(state);
}

void sizes(benchmark::internal::Benchmark* b, bool withFilter) {
    for (const int rows : {100, 1000, 10000})
        for (const int repositories : {10, 200, 1000})
            for (const int filtered :
                 withFilter ? std::initializer_list<int>{0, 1} : std::initializer_list<int>{0})
                b->Args({rows, repositories, filtered});
    b->ArgNames({"rows", "repos", "filtered"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(Make)->Apply([](auto* b) { sizes(b, true); });
BENCHMARK(LeftoverCopies)->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(DefaultTicks)->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(StorageSummary)->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(Totals)->Apply([](auto* b) { sizes(b, false); });
BENCHMARK(PageChange)->Apply([](auto* b) { sizes(b, true); });
