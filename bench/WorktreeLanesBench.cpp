// Links: tallix_branchesview
// The branches section with a lane of 1,000 cards, offscreen: a snapshot in which one row
// changed (its uncommitted files, as a rescan finds them) goes through the board and the
// lanes and is laid out; the target is under 50 ms. Also the first build of the lane, and
// what folded cards hold (no details widgets).
#include "ui/branches/BranchesViewModel.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorkCardDetails.h"
#include "ui/branches/WorktreeLanes.h"

#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <memory>

using namespace tallix;

namespace {

const QDateTime now(QDate(2025, 6, 11), QTime(12, 0), Qt::UTC);

// Needs a look rows with uncommitted files over 20 repositories, or merged folders of the
// Safe to clear lane; sizes, sessions and tool marks vary.
WorkItem row(int i, bool look) {
    WorkItem item;
    const int repository = i % 20;
    item.repositoryID = QStringLiteral("/home/me/src/proj-%1/.git").arg(repository);
    item.repositoryName = QStringLiteral("proj-%1").arg(repository);
    item.branch = QStringLiteral("feature/topic-%1").arg(i);
    item.worktreePath = QStringLiteral("/home/me/src/proj-%1/wt-%2").arg(repository).arg(i);
    item.id = item.repositoryID + QStringLiteral("|worktree|") + *item.worktreePath;
    item.subject = QStringLiteral("Make the thing %1 faster (#%2)").arg(i).arg(100 + i);
    item.committedAt = now.addSecs(-qint64(i) * 7919 % (90 * 86400));
    item.sessions.count = i % 3;
    item.sessions.tools = i % 2 ? QStringList{QStringLiteral("Codex")}
                                : QStringList{QStringLiteral("Claude Code"), QStringLiteral("Cursor")};
    item.sessions.lastActiveAt = now.addSecs(-qint64(i) * 3571 % (60 * 86400) - 4 * 86400);
    item.ignoredFiles = QStringList();
    item.size = FolderSize{1'000'000 + qint64(i) * 7919, qint64(i) * 1000, {}, {}, 0, now, false};
    WorkFacts& facts = item.facts;
    facts.mainBranchKnown = true;
    facts.hasWorktree = true;
    facts.folderExists = true;
    facts.folderReadable = true;
    facts.untrackedFiles = 0;
    facts.ownCommits = 1;
    facts.commitsAtRisk = 0;
    if (look) {
        facts.changedFiles = 1 + i % 7;
    } else {
        facts.changedFiles = 0;
        facts.merge = MergeEvidence::mergeCommit();
    }
    return item;
}

BranchesSnapshot snapshot(int rows, bool look) {
    BranchesSnapshot s;
    for (int r = 0; r < 20; ++r)
        s.repositories.append(RepositoryInfo{QStringLiteral("/home/me/src/proj-%1/.git").arg(r),
                                             QStringLiteral("proj-%1").arg(r), std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt});
    for (int i = 0; i < rows; ++i)
        s.items.append(row(i, look));
    return s;
}

struct Section {
    AppearanceSource appearance;
    BranchesViewModel model{&appearance};
    QScrollArea area;
    WorktreeLanes* lanes;

    explicit Section(const BranchesSnapshot& first) {
        appearance.setReduceMotion(true);
        model.actions().now = [] { return now; };
        model.setSnapshot(first);
        lanes = new WorktreeLanes(&model);
        area.setWidgetResizable(true);
        area.setWidget(lanes);
        area.resize(760, 900);
        area.show();
        QCoreApplication::processEvents();
    }
};

void settleLayout() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void OneChangedRow(benchmark::State& state) {
    const bool look = state.range(0) >= 1;
    BranchesSnapshot current = snapshot(1000, look);
    Section section(current);
    qint64 turn = 0;
    QElapsedTimer clock;
    qint64 modelNs = 0;
    qint64 layoutNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new snapshot from the scanner: the same rows but one, in a list of its own.
        BranchesSnapshot next = current;
        WorkItem& changed = next.items.edit(500);
        if (state.range(0) == 2) {
            // Same work at risk, so the row keeps its place.
            const qint64 total = 1 + 500 % 7;
            const qint64 untracked = ++turn % 2;
            changed.facts.untrackedFiles = untracked;
            changed.facts.changedFiles = total - untracked;
        } else {
            changed.facts.changedFiles = look ? 1 + (++turn % 5) : std::optional<qint64>(0);
        }
        if (!look)
            changed.size->totalBytes += 4096;
        current = next;
        state.ResumeTiming();
        clock.start();
        section.model.setSnapshot(next);
        modelNs += clock.nsecsElapsed();
        clock.start();
        settleLayout();
        layoutNs += clock.nsecsElapsed();
    }
    state.counters["boardAndCardsMs"] =
        benchmark::Counter(double(modelNs) / 1e6 / double(state.iterations()));
    state.counters["layoutMs"] = benchmark::Counter(double(layoutNs) / 1e6 / double(state.iterations()));
    state.counters["cards"] = double(section.lanes->findChildren<WorkCard*>().size());
    state.SetLabel(look ? "Needs a look lane" : "Safe to clear lane");
}
BENCHMARK(OneChangedRow)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void FirstBuild(benchmark::State& state) {
    const BranchesSnapshot first = snapshot(1000, true);
    int details = 0;
    int widgetsPerCard = 0;
    for (auto _ : state) {
        Section section(first);
        settleLayout();
        state.PauseTiming();
        details = int(section.lanes->findChildren<WorkCardDetails*>().size());
        const auto cards = section.lanes->findChildren<WorkCard*>();
        widgetsPerCard = cards.isEmpty() ? 0 : int(cards.first()->findChildren<QWidget*>().size()) + 1;
        state.ResumeTiming();
    }
    // Folded cards hold their header and nothing else.
    state.counters["detailsWidgets"] = details;
    state.counters["widgetsPerFoldedCard"] = widgetsPerCard;
}
BENCHMARK(FirstBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
