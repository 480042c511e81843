// Links: tallix_cleanupviews
// The clear review sheet over the Safe to clear lane of a large clearing, offscreen: the time
// to read its rows (ClearReviewReading: each row's group and tick, each group's listing order,
// which the page reads off the main thread), the time from asking for the sheet on that reading to
// its first frame (made, shown, laid out and painted), with every group folded as it opens, the
// same in the two steps the page takes (OpensWaiting: the sheet of the request alone, shown while
// its rows are read; TakesItsRows: that sheet given the reading, laid out and painted again), and
// the time to unfold its largest group and draw it. Rows are
// merged branches with no folder and a few clean merged worktrees, in the proportions of a
// review of 2,473 rows (2,402 branches, 71 folders). The counters say how many widgets the
// sheet holds after each step.
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/drawing/PlainButton.h"

#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <memory>

using namespace tallix;

namespace {

const QDateTime reviewNow(QDate(2025, 6, 11), QTime(12, 0), Qt::UTC);

WorkItem reviewRow(int i, bool folder) {
    WorkItem item;
    const int repository = i % 3;
    item.repositoryID = QStringLiteral("/home/me/src/proj-%1/.git").arg(repository);
    item.repositoryName = QStringLiteral("proj-%1").arg(repository);
    item.branch = QStringLiteral("agent/task-%1").arg(i);
    item.subject = QStringLiteral("Finish task %1 (#%2)").arg(i).arg(100 + i);
    item.committedAt = reviewNow.addSecs(-qint64(i) * 7919 % (90 * 86400) - 5 * 86400);
    item.sessions.lastActiveAt = reviewNow.addSecs(-qint64(i) * 3571 % (60 * 86400) - 4 * 86400);
    WorkFacts& facts = item.facts;
    facts.mainBranchKnown = true;
    facts.changedFiles = 0;
    facts.untrackedFiles = 0;
    facts.ownCommits = 1;
    facts.commitsAtRisk = 0;
    facts.merge = MergeEvidence::mergeCommit();
    if (folder) {
        item.worktreePath = QStringLiteral("/home/me/src/proj-%1/wt-%2").arg(repository).arg(i);
        item.id = item.repositoryID + QStringLiteral("|worktree|") + *item.worktreePath;
        item.size = FolderSize{19'000'000 + qint64(i) * 7919, qint64(i) * 1000, {}, {}, 0, reviewNow, false};
        item.ignoredFiles = QStringList();
        facts.hasWorktree = true;
        facts.folderExists = true;
        facts.folderReadable = true;
    } else {
        item.id = item.repositoryID + QStringLiteral("|branch|") + item.branch.value_or(QString());
    }
    return item;
}

ClearReviewRequest reviewOf(int rows) {
    // 71 folders in 2,473 rows.
    const int folders = std::max(1, rows * 71 / 2473);
    QList<WorkItem> items;
    items.reserve(rows);
    for (int i = 0; i < rows; ++i)
        items.append(reviewRow(i, i % (rows / folders) == 0 && i / (rows / folders) < folders));
    const WorkRows lane(items);
    return ClearReviewRequest{QUuid::createUuid(), items, ClearSelection(lane, reviewNow), reviewNow};
}

// The sheet's widgets, counted before it is closed and deleted.
qsizetype closed(std::unique_ptr<ClearReviewSheet> sheet) {
    const qsizetype widgets = sheet->findChildren<QWidget*>().size();
    sheet.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return widgets;
}

void settleSheet() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

std::unique_ptr<ClearReviewSheet> openSheet(ClearReviewReading reading, AppearanceSource* appearance) {
    auto sheet = std::make_unique<ClearReviewSheet>(
        std::move(reading), DiskSpace{500'000'000'000, 80'000'000'000}, [](const QList<WorkItem>&) {}, [] {},
        nullptr, appearance);
    sheet->show();
    settleSheet();
    return sheet;
}

// The reviews of a large clearing, timed three times each.
void reviewSizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(2473)->Arg(20000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}

void Reads(benchmark::State& state) {
    const ClearReviewRequest request = reviewOf(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ClearReviewReading(request));
}
BENCHMARK(Reads)->Apply(reviewSizes);

void Opens(benchmark::State& state) {
    AppearanceSource appearance;
    appearance.setReduceMotion(true);
    const ClearReviewReading reading(reviewOf(int(state.range(0))));
    qsizetype widgets = 0;
    for (auto _ : state) {
        std::unique_ptr<ClearReviewSheet> sheet = openSheet(reading, &appearance);
        state.PauseTiming();
        widgets = closed(std::move(sheet));
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(Opens)->Arg(24)->Apply(reviewSizes);

std::unique_ptr<ClearReviewSheet> openWaiting(const ClearReviewRequest& request,
                                              AppearanceSource* appearance) {
    auto sheet = std::make_unique<ClearReviewSheet>(
        request, DiskSpace{500'000'000'000, 80'000'000'000}, [](const QList<WorkItem>&) {}, [] {}, nullptr,
        appearance);
    sheet->show();
    settleSheet();
    return sheet;
}

void OpensWaiting(benchmark::State& state) {
    AppearanceSource appearance;
    appearance.setReduceMotion(true);
    const ClearReviewRequest request = reviewOf(int(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<ClearReviewSheet> sheet = openWaiting(request, &appearance);
        state.PauseTiming();
        sheet.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(OpensWaiting)->Arg(24)->Apply(reviewSizes);

void TakesItsRows(benchmark::State& state) {
    AppearanceSource appearance;
    appearance.setReduceMotion(true);
    const ClearReviewReading reading(reviewOf(int(state.range(0))));
    qsizetype widgets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ClearReviewSheet> sheet = openWaiting(reading.request, &appearance);
        ClearReviewReading given = reading;
        state.ResumeTiming();
        sheet->showReading(std::move(given));
        settleSheet();
        state.PauseTiming();
        widgets = closed(std::move(sheet));
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(TakesItsRows)->Apply(reviewSizes);

void UnfoldsItsLargestGroup(benchmark::State& state) {
    AppearanceSource appearance;
    appearance.setReduceMotion(true);
    const ClearReviewReading reading(reviewOf(int(state.range(0))));
    qsizetype widgets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ClearReviewSheet> sheet = openSheet(reading, &appearance);
        state.ResumeTiming();
        sheet->foldButton(ClearGroup::branches)->click();
        settleSheet();
        state.PauseTiming();
        widgets = closed(std::move(sheet));
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(UnfoldsItsLargestGroup)->Apply(reviewSizes);

} // namespace
