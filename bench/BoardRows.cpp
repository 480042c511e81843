// Links: tallix_main
// The main window's branches page through a scan of 10, 500, 2,000, 20,000 and 50,000 rows,
// offscreen. A stand-in scanner publishes what the scan of one repository does, at a pace the
// page lays out each publication on its own: every row still being checked, then a twentieth
// more checked per publication, then the worktrees' sizes, then the end. Of the rows, 80 % are
// merged branches without a folder (one folded group), 10 % merged worktrees (a Safe to clear
// lane of folder cards) and 10 % pushed branches not on main yet (a Needs a look lane of cards);
// 300 sessions and 800 processes are matched to them as the scanner does. From the first
// publication to the settled page:
//  - main_cpu_ms: the main thread's CPU time (building each snapshot included, as the scanner
//    builds it on the main thread too);
//  - longest_hold_ms: the longest time the main thread kept its event loop waiting (the gaps of
//    a 1 ms probe timer, whose own cost is in main_cpu_ms), and longest_hold_cpu_ms the most
//    CPU time it spent in one such gap (a machine busy with other work stretches only the first);
//    holds_over_100ms counts the gaps whose CPU time passed 100 ms, longest_hold_publication
//    how many publications had been made when the longest ended, and arrival_hold_cpu_ms the
//    most CPU time in one gap until the publication after the one that brings the rows (the
//    rows made, sorted and linked on the lasting pool, as the scanner takes a repository's rows);
//  - anon_mb, anon_growth_mb: the process's anonymous memory once settled (the scan having given
//    back what it freed, as the scanner does at a pass's end), and what the scan added to it;
//    anon_bytes_per_row and heap_bytes_per_row what the scan added per row, to the anonymous
//    memory and to what the heap's allocations hold (which freed memory lying in pages still
//    held does not move);
//  - cards: the work cards made once settled;
//  - rest_cpu_permille: then the window visible for 30 s with nothing changing, the store
//    matching sessions and processes to the rows every 5 s: the main thread's CPU in thousandths
//    of a core (the probe timer stopped);
//  - browse_cpu_ms, browse_longest_hold_cpu_ms, browse_cards: then the group of merged branches
//    unfolded and the page scrolled to its foot a view at a time, and the work cards made then.
// The goal at 50,000 rows: the main thread 3 s at most in all, no hold over 100 ms, memory 50 MB
// at most over 10 rows (anon_bytes_per_row 1,000), and at rest what 10 rows cost. The app's own memory, with
// the real scan's rows on a generated repository: scripts/measure-page-memory.sh.
//   bench_BoardRows --benchmark_filter=BoardRows/50000
// Checking: a repository of 2,000, 10,000 and 20,000 worktrees, all read, their checks ending in
// 80 publications at the scanner's pace for that many rows: the main thread's CPU per second of
// checking (check_cpu_permille) and per publication, without the probe, then its longest hold in
// a second run under the probe. BoardChecking/20000/2000 checks only 2,000 of the 20,000 rows, so
// each publication changes as many rows as at 2,000 and what the other rows cost shows apart.
// The goal: what is on screen and what changed decide the cost, not the rows.
// ReviewOpens: the clear review of the Safe to clear lane opened from its Clear… button, on the
// page settled after the scan: the main thread's longest hold from the press to the sheet shown
// with its rows, and the wall time from the press to the sheet shown and to its rows listed.
// Link: matching the sessions and processes to the rows, which the scan does on the main thread
// as it reads and checks each repository and the open window again every 5 s: 20,000 rows of
// which 2,000 worktrees, 300 sessions and 800 processes.
#include "core/async/Clock.h"
#include "core/async/FreedMemory.h"
#include "core/async/RunOnPool.h"
#include "core/branches/BranchesScanner.h"
#include "core/branches/LaneText.h"
#include "core/branchesstore/BranchesStore.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/cleanup/ClearReviewSheet.h"
#include "ui/main/BranchesPageState.h"
#include "ui/main/BranchesPaperweightPresentation.h"
#include "ui/main/BranchesRootView.h"
#include "ui/main/MainRootView.h"

#include "support/PeakMemory.h"
#include "support/WidgetBenchMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

using namespace tallix;

namespace {

const QString repositoryID = QStringLiteral("/home/me/src/shop/.git");

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

enum class Kind { mergedBranch, mergedFolder, pushed };

Kind kindOf(int i) {
    switch (i % 10) {
    case 8:
        return Kind::mergedFolder;
    case 9:
        return Kind::pushed;
    default:
        return Kind::mergedBranch;
    }
}

// Row i as the scan first publishes it: read, its check not ended. allFolders: every row a worktree.
WorkItem unchecked(int i, const QDateTime& now, bool allFolders = false) {
    WorkItem item;
    item.repositoryID = repositoryID;
    item.repositoryName = QStringLiteral("shop");
    item.branch = QStringLiteral("agent/task-%1").arg(i);
    item.subject = QStringLiteral("Make the thing %1 faster (#%2)").arg(i).arg(1000 + i);
    item.committedAt = now.addSecs(-qint64(i) * 7919 % (90 * 86400));
    item.tip = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
    WorkFacts& facts = item.facts;
    facts.mainBranchKnown = true;
    if (allFolders || kindOf(i) == Kind::mergedFolder) {
        item.worktreePath = QStringLiteral("/home/me/src/shop-worktrees/task-%1").arg(i);
        facts.hasWorktree = true;
        facts.folderExists = true;
        facts.folderReadable = true;
    }
    item.id = repositoryID + (item.worktreePath ? QStringLiteral("|worktree|") + *item.worktreePath
                                                : QStringLiteral("|branch|") + *item.branch);
    return item;
}

void check(WorkItem& item, int i) {
    WorkFacts& facts = item.facts;
    facts.ownCommits = 1;
    facts.commitsAtRisk = 0;
    if (kindOf(i) == Kind::pushed) {
        facts.ownCommits = 2;
        return;
    }
    facts.merge = MergeEvidence::mergeCommit();
    if (item.worktreePath) {
        facts.changedFiles = 0;
        facts.untrackedFiles = 0;
        item.ignoredFiles = QStringList();
    }
}

// The sessions and processes of a busy machine: a few in worktrees, most elsewhere.
QList<SessionLogEntry> sessionsOf(const QDateTime& now) {
    QList<SessionLogEntry> sessions;
    for (int i = 0; i < 300; ++i) {
        SessionLogEntry entry;
        entry.tool = QStringLiteral("Codex");
        entry.folder = i % 2 ? QStringLiteral("/home/me/src/shop-worktrees/task-%1/src").arg(i * 10 + 8)
                             : QStringLiteral("/home/me/elsewhere/%1").arg(i);
        entry.branch = QStringLiteral("agent/task-%1").arg(i * 7);
        entry.modifiedAt = now.addDays(-1);
        sessions.append(entry);
    }
    return sessions;
}

QList<WorkProcess> processesOf() {
    QList<WorkProcess> processes;
    for (int i = 0; i < 800; ++i) {
        WorkProcess process;
        process.id = 1000 + i;
        process.folder = i % 4 ? QStringLiteral("/home/me/.cache/tool-%1").arg(i)
                               : QStringLiteral("/home/me/src/shop-worktrees/task-%1").arg(i * 10 + 8);
        processes.append(process);
    }
    return processes;
}

// Publishes the scan of one repository of `rows` rows, one publication a turn of `pace`, with
// `steps` publications while the rows are checked; matches sessions and processes to the rows
// as the scanner does, in the scan and at each relink.
class ScanScanner final : public BranchesScanner {
  public:
    ScanScanner(int rows, QDateTime now, bool allFolders = false, int steps = 20,
                std::chrono::milliseconds pace = std::chrono::milliseconds(30))
        : BranchesScanner(Environment()), m_rows(rows), m_now(std::move(now)), m_allFolders(allFolders),
          m_steps(steps), m_pace(pace), m_sessions(sessionsOf(m_now)), m_processes(processesOf()) {}

    bool ended = false;
    int publications = 0;
    // Set when the rows are read: the checks then wait until the caller starts them.
    bool read = false;
    bool checksMayStart = true;
    // How many rows the checks change, the first ones; all when negative.
    int checkedRows = -1;

    QCoro::Task<void> scan(bool, Publish publish, CancelToken token) override {
        const std::shared_ptr<Clock> clock = Clock::live();
        QList<SharedWorkItem>& items = m_items;
        const auto send = [&]() -> QCoro::Task<void> {
            ++publications;
            co_await publish(snapshot());
            co_await clock->sleep(m_pace, token);
        };
        m_activity = BranchesActivity::readingSessions();
        co_await send();
        // As the scanner takes them: git's answer read, the rows made and sorted on the lasting
        // pool, and put in place at once.
        items = co_await runOnLastingPool([rows = m_rows, now = m_now, allFolders = m_allFolders] {
            QList<SharedWorkItem> made;
            made.reserve(rows);
            for (int i = 0; i < rows; ++i)
                made.append(unchecked(i, now, allFolders));
            std::sort(made.begin(), made.end(), [](const SharedWorkItem& a, const SharedWorkItem& b) {
                return BranchesScanner::itemOrder(a->id, b->id);
            });
            return made;
        });
        // Then linked on the lasting pool, the links that changed written here. The rows stay: their link
        // index is kept, as the scanner keeps it.
        struct Linked {
            LinkIndex index;
            Relinked relinked;
        };
        Linked linked = co_await runOnLastingPool(
            [held = items, sessions = m_sessions, processes = m_processes, now = m_now]() mutable {
                QList<const WorkItem*> rows;
                rows.reserve(held.size());
                for (const SharedWorkItem& item : std::as_const(held))
                    rows.append(item.operator->());
                Linked linked;
                linked.index = LinkIndex::of(rows, branchesOf(sessions));
                linked.relinked =
                    relinkRows(held, linkWith(linked.index, sessions, processes, commonBranchNames()), now);
                rows = {};
                held = {};
                return linked;
            });
        m_index = std::move(linked.index);
        m_holding = linked.relinked.holding;
        for (const RowLinks& links : std::as_const(linked.relinked.changed)) {
            const auto row = std::lower_bound(items.begin(), items.end(), links.id,
                                              [](const SharedWorkItem& item, const QString& id) {
                                                  return BranchesScanner::itemOrder(item->id, id);
                                              });
            links.applyTo(row->edit());
        }
        m_activity = BranchesActivity::checking(0, m_rows);
        co_await send();
        read = true;
        while (!checksMayStart)
            co_await clock->sleep(std::chrono::milliseconds(10), token);
        const int checking = checkedRows < 0 ? m_rows : std::min(checkedRows, m_rows);
        for (int step = 1; step <= m_steps; ++step) {
            const int from = int(qint64(checking) * (step - 1) / m_steps);
            const int done = int(qint64(checking) * step / m_steps);
            // As the scanner makes the rows its check changed: on the lasting pool, put in place here.
            const QList<SharedWorkItem> checked =
                co_await runOnLastingPool([part = items.mid(from, done - from), from]() mutable {
                    for (qsizetype i = 0; i < part.size(); ++i)
                        check(part[i].edit(), from + int(i));
                    return part;
                });
            for (qsizetype i = 0; i < checked.size(); ++i)
                items[from + i] = checked[i];
            m_activity = BranchesActivity::checking(done, m_rows);
            co_await send();
        }
        const int folders = m_allFolders ? m_rows : m_rows / 10;
        for (int step = 1; step <= 4; ++step) {
            int measured = 0;
            for (int i = 0; i < m_rows && measured < folders * step / 4; ++i) {
                if (!items[i]->worktreePath)
                    continue;
                ++measured;
                if (!items[i]->size)
                    items[i].edit().size = FolderSize{4096 + qint64(i) * 7919, 0, {}, {}, 0, m_now, false};
            }
            m_activity = BranchesActivity::measuring(measured, folders);
            co_await send();
        }
        m_activity = BranchesActivity::idle();
        co_await send();
        // As the scanner gives back what its pass freed.
        co_await runOnLastingPool(giveBackFreedMemory);
        ended = true;
    }
    // As the scanner relinks at rest.
    QCoro::Task<Relinked> relink() override {
        Relinked relinked = relinkRows(
            m_items, linkWith(m_index, m_sessions, m_processes, commonBranchNames()), m_now, &m_holding);
        m_holding = relinked.holding;
        co_return relinked;
    }
    QCoro::Task<QList<ToolStorageEntry>> toolStorage(bool, CancelToken) override {
        co_return QList<ToolStorageEntry>();
    }

  private:
    // As the scanner builds it: every row shared with its own, in the last snapshot's chunks where
    // their rows came again.
    BranchesSnapshot snapshot() {
        BranchesSnapshot snapshot;
        snapshot.repositories.append(RepositoryInfo{repositoryID, QStringLiteral("shop"), std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt});
        WorkRows::Sharing items(m_published);
        for (const SharedWorkItem& item : m_items)
            items.append(item);
        snapshot.items = m_published = items.take();
        snapshot.activity = m_activity;
        return snapshot;
    }

    int m_rows;
    QDateTime m_now;
    bool m_allFolders;
    int m_steps;
    std::chrono::milliseconds m_pace;
    QList<SessionLogEntry> m_sessions;
    QList<WorkProcess> m_processes;
    QList<SharedWorkItem> m_items; // the scanner's own rows, shared with what it publishes
    WorkRows m_published;          // the rows of the last snapshot, whose chunks the next shares
    QSet<QString> m_holding;
    LinkIndex m_index;
    BranchesActivity m_activity = BranchesActivity::idle();
};

// The longest gap between the turns of a 1 ms probe timer, less its millisecond: how long the
// main thread kept input waiting at most; and the most CPU time the main thread spent in one gap,
// which a machine busy with other work does not stretch.
class Holds : public QObject {
  public:
    // stage: how far the scan is (its publications so far), kept at the end of the longest hold.
    explicit Holds(std::function<int()> stage = [] { return 0; }) : m_stage(std::move(stage)) {
        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(1);
        connect(&m_probe, &QTimer::timeout, this, [this] {
            longestMs = std::max(longestMs, double(m_since.nsecsElapsed()) / 1e6 - 1);
            const double cpu = threadCpuMs();
            const int stage = m_stage();
            if (cpu - m_cpu > longestCpuMs) {
                longestCpuMs = cpu - m_cpu;
                longestAt = stage;
            }
            if (stage <= 2)
                arrivalCpuMs = std::max(arrivalCpuMs, cpu - m_cpu);
            if (cpu - m_cpu > 100)
                ++overLimit;
            m_cpu = cpu;
            m_since.start();
        });
        m_since.start();
        m_cpu = threadCpuMs();
        m_probe.start();
    }
    void stop() { m_probe.stop(); }
    double longestMs = 0;
    double longestCpuMs = 0;
    int overLimit = 0; // gaps of more than 100 ms of CPU
    int longestAt = 0;
    double arrivalCpuMs = 0; // the most CPU time in one gap until the rows' publication is followed

  private:
    std::function<int()> m_stage;
    QTimer m_probe;
    QElapsedTimer m_since;
    double m_cpu = 0;
};

void turnFor(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The main window on the branches page over a store of the scanner's.
struct Page {
    QTemporaryDir home;
    std::unique_ptr<BranchesStore> store;
    BranchesPaperweightPresentation presentation;
    std::unique_ptr<MainRootView> root;

    explicit Page(std::shared_ptr<BranchesScanner> scanner) {
        BranchesStore::Dependencies d;
        d.defaults =
            std::make_shared<QSettings>(home.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
        d.scanner = std::move(scanner);
        d.diskPath = home.path();
        d.initialDiskSpace = DiskSpace{1'000'000'000'000, 250'000'000'000};
        d.readDiskSpace = [](const QString&) { return DiskSpace{1'000'000'000'000, 250'000'000'000}; };
        store = std::make_unique<BranchesStore>(std::move(d));
        MainRootView::Context context;
        context.store = store.get();
        context.presentation = &presentation;
        root = std::make_unique<MainRootView>(std::move(context));
        root->resize(1180, 780);
        root->show();
        root->choose(OverviewSection::branches);
        turnFor(std::chrono::milliseconds(200));
    }
    ~Page() {
        root.reset();
        store.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BoardRows(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        auto scanner = std::make_shared<ScanScanner>(rows, now);
        Page page(scanner);
        BranchesStore* store = page.store.get();
        MainRootView* root = page.root.get();

        const double anonBefore = bench::anonymousMegabytes();
        const double heapBefore = bench::heapInUseBytes();
        Holds holds([&scanner] { return scanner->publications; });
        const double cpuBefore = threadCpuMs();
        store->startScan(false);
        while (!scanner->ended)
            turnFor(std::chrono::milliseconds(10));
        // Settled: what the last publication left to lay out is done.
        turnFor(std::chrono::milliseconds(300));
        state.counters["main_cpu_ms"] = threadCpuMs() - cpuBefore;
        state.counters["longest_hold_ms"] = holds.longestMs;
        state.counters["longest_hold_cpu_ms"] = holds.longestCpuMs;
        state.counters["holds_over_100ms"] = holds.overLimit;
        state.counters["longest_hold_publication"] = holds.longestAt;
        state.counters["arrival_hold_cpu_ms"] = holds.arrivalCpuMs;
        state.counters["anon_mb"] = bench::anonymousMegabytes();
        state.counters["anon_growth_mb"] = bench::anonymousMegabytes() - anonBefore;
        state.counters["anon_bytes_per_row"] =
            (bench::anonymousMegabytes() - anonBefore) * 1024 * 1024 / rows;
        state.counters["heap_bytes_per_row"] = (bench::heapInUseBytes() - heapBefore) / rows;
        state.counters["cards"] = double(root->findChildren<WorkCard*>().size());
        state.counters["publications"] = scanner->publications;
        holds.stop();

        // At rest: the window visible, nothing changing, the relink every 5 s.
        constexpr std::chrono::seconds rest{30};
        const double cpuResting = threadCpuMs();
        store->setVisible(true);
        turnFor(rest);
        state.counters["rest_cpu_permille"] =
            (threadCpuMs() - cpuResting) / double(std::chrono::milliseconds(rest).count()) * 1000;
        store->setVisible(false);

        // The merged branches' group unfolded, and the page scrolled to its foot a view at a time.
        Holds browsing;
        const double cpuBrowsing = threadCpuMs();
        page.presentation.resourcePage()->setExpanded({LaneText::key(ClearGroup::branches)});
        turnFor(std::chrono::milliseconds(100));
        QScrollBar* bar = root->page()->scrollArea()->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            turnFor(std::chrono::milliseconds(5));
        }
        turnFor(std::chrono::milliseconds(100));
        state.counters["browse_cpu_ms"] = threadCpuMs() - cpuBrowsing;
        state.counters["browse_longest_hold_cpu_ms"] = browsing.longestCpuMs;
        state.counters["browse_cards"] = double(root->findChildren<WorkCard*>().size());
    }
}

void BoardChecking(benchmark::State& state) {
    const int rows = int(state.range(0));
    const int checked = state.range(1) > 0 ? int(state.range(1)) : -1;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    constexpr int steps = 80;
    // The checks run twice: first for the CPU they cost, then under the probe for the holds, as the
    // probe's own wake-ups would be counted with the page's otherwise.
    const auto check = [&](bool probed, benchmark::State& state) {
        auto scanner =
            std::make_shared<ScanScanner>(rows, now, true, steps, BranchesScanner::publishIntervalFor(rows));
        scanner->checksMayStart = false;
        scanner->checkedRows = checked;
        Page page(scanner);
        page.store->startScan(false);
        while (!scanner->read)
            turnFor(std::chrono::milliseconds(10));
        turnFor(std::chrono::milliseconds(500));

        std::optional<Holds> holds;
        if (probed)
            holds.emplace();
        QElapsedTimer wall;
        wall.start();
        const double cpuBefore = threadCpuMs();
        const int publishedBefore = scanner->publications;
        scanner->checksMayStart = true;
        while (!scanner->ended)
            turnFor(std::chrono::milliseconds(10));
        const double cpu = threadCpuMs() - cpuBefore;
        if (holds) {
            state.counters["longest_hold_ms"] = holds->longestMs;
            state.counters["longest_hold_cpu_ms"] = holds->longestCpuMs;
            state.counters["holds_over_100ms"] = holds->overLimit;
            return;
        }
        state.counters["check_cpu_ms"] = cpu;
        state.counters["check_wall_s"] = double(wall.elapsed()) / 1000;
        state.counters["check_cpu_permille"] = cpu / double(wall.elapsed()) * 1000;
        state.counters["check_cpu_ms_per_publication"] =
            cpu / double(std::max(scanner->publications - publishedBefore, 1));
        state.counters["cards"] = double(page.root->findChildren<WorkCard*>().size());
    };
    for (auto _ : state) {
        check(false, state);
        check(true, state);
    }
}

// Opening the clear review of the Safe to clear lane with its Clear… button, on the page settled
// after the scan of `rows` rows (nine in ten safe to clear): from the press to the sheet shown and
// settled, the main thread's longest hold (longest_hold_ms, longest_hold_cpu_ms) and its CPU in all
// (main_cpu_ms). The goal: no hold over 100 ms at 50,000 rows.
void ReviewOpens(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto _ : state) {
        auto scanner = std::make_shared<ScanScanner>(rows, now);
        Page page(scanner);
        page.store->startScan(false);
        while (!scanner->ended)
            turnFor(std::chrono::milliseconds(10));
        turnFor(std::chrono::milliseconds(300));
        BranchesRootView* view = page.root->page();
        QPushButton* clear = view->branchesSection()->clearButton();
        if (!clear) {
            state.SkipWithError("the Safe to clear lane shows no Clear button");
            return;
        }
        Holds holds;
        const double cpuBefore = threadCpuMs();
        QElapsedTimer sincePress;
        sincePress.start();
        clear->click();
        while (!view->clearReviewSheet() || !view->clearReviewSheet()->isVisible())
            turnFor(std::chrono::milliseconds(1));
        state.counters["shown_ms"] = double(sincePress.nsecsElapsed()) / 1e6;
        while (view->clearReviewSheet()->isWaiting())
            turnFor(std::chrono::milliseconds(1));
        state.counters["listed_ms"] = double(sincePress.nsecsElapsed()) / 1e6;
        turnFor(std::chrono::milliseconds(300));
        state.counters["main_cpu_ms"] = threadCpuMs() - cpuBefore;
        state.counters["longest_hold_ms"] = holds.longestMs;
        state.counters["longest_hold_cpu_ms"] = holds.longestCpuMs;
        state.counters["holds_over_100ms"] = holds.overLimit;
        state.counters["review_rows"] = double(view->clearReviewSheet()->request().items.size());
        holds.stop();
    }
}
BENCHMARK(ReviewOpens)->Arg(2000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void Link(benchmark::State& state) {
    const int rows = int(state.range(0));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<WorkItem> items;
    for (int i = 0; i < rows; ++i)
        items.append(unchecked(i, now));
    const QList<SessionLogEntry> sessions = sessionsOf(now);
    const QList<WorkProcess> processes = processesOf();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BranchesScanner::link(items, sessions, processes, BranchesScanner::commonBranchNames()));
}
BENCHMARK(Link)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK(BoardRows)
    ->Arg(10)
    ->Arg(500)
    ->Arg(2000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

BENCHMARK(BoardChecking)
    ->Args({2000, 0})
    ->Args({10000, 0})
    ->Args({20000, 0})
    ->Args({20000, 2000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
