// Links: tallix_cleanupviews
// Recently Deleted after a large clearing, offscreen, in a scrolled page as the main window holds
// it: the time from the store's records to the unfolded list's first frame (listed, laid out and
// painted), and the time to scroll through it (fifty screens down from its middle, then to its
// foot and back to its top, each drawn). 2,473 records are a review of that many rows cleared;
// 20,000 several. The counters say how many widgets the list holds after each step.
#include "core/async/VirtualClock.h"
#include "core/cleanup/CleanupState.h"
#include "ui/cleanup/StorageRecoveryView.h"

#include "support/WidgetBenchMain.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

#include <memory>

using namespace tallix;

namespace {

const QDateTime benchNow(QDate(2025, 6, 11), QTime(12, 0), Qt::UTC);

QList<DeletionRecord> recordsOf(int count) {
    QList<DeletionRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        DeletionRecord record;
        record.id = QUuid::createUuid();
        const int repository = i % 3;
        record.repositoryDirectory = QStringLiteral("/home/me/src/proj-%1").arg(repository);
        record.repositoryName = QStringLiteral("proj-%1").arg(repository);
        record.branch = QStringLiteral("agent/task-%1").arg(i);
        record.displayName = *record.branch;
        record.branchWasDeleted = true;
        record.tip = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
        // Newest first, as the log lists them: a clearing of a few minutes.
        record.deletedAt = benchNow.addMSecs(-qint64(i) * 100 - 60'000);
        records.append(record);
    }
    return records;
}

void settle() {
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// The list in a scrolled page at the main window's size.
struct Page {
    QScrollArea scroll;
    // The records' times stand still: the list is the same at each step.
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(benchNow);
    StorageRecoveryView* view = nullptr;

    explicit Page(AppearanceSource* appearance) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->addWidget(view = new StorageRecoveryView({}, appearance, clock));
        column->addStretch(1);
        scroll.setWidgetResizable(true);
        scroll.setWidget(content);
        scroll.resize(1180, 780);
        scroll.show();
        settle();
    }

    void draw() {
        settle();
        scroll.viewport()->repaint();
    }
};

void Opens(benchmark::State& state) {
    AppearanceSource appearance;
    appearance.setReduceMotion(true);
    const QList<DeletionRecord> records = recordsOf(int(state.range(0)));
    qsizetype widgets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<Page>(&appearance);
        state.ResumeTiming();
        page->view->display(CleanupState(), records, benchNow);
        page->view->setUnfolded(true);
        page->draw();
        state.PauseTiming();
        widgets = page->view->findChildren<QWidget*>().size();
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(Opens)->Arg(2473)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void Scrolls(benchmark::State& state) {
    AppearanceSource appearance;
    appearance.setReduceMotion(true);
    Page page(&appearance);
    page.view->display(CleanupState(), recordsOf(int(state.range(0))), benchNow);
    page.view->setUnfolded(true);
    page.draw();
    QScrollBar* bar = page.scroll.verticalScrollBar();
    qsizetype widgets = 0;
    for (auto _ : state) {
        bar->setValue(bar->maximum() / 2);
        page.draw();
        for (int screen = 0; screen < 50; ++screen) {
            bar->setValue(bar->value() + bar->pageStep());
            page.draw();
        }
        bar->setValue(bar->maximum());
        page.draw();
        bar->setValue(0);
        page.draw();
        state.PauseTiming();
        widgets = std::max(widgets, page.view->findChildren<QWidget*>().size());
        state.ResumeTiming();
    }
    state.counters["widgets"] = double(widgets);
}
BENCHMARK(Scrolls)->Arg(2473)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
