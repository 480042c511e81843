// The branches store on the virtual clock with a scanner the test drives: when it scans,
// relinks and measures, what it drops, and one clearing or restoring run at a time.
#include "branchesstore/FakeScanner.h"

#include "core/async/Detached.h"
#include "core/branches/AddedFolders.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/paperweights/PaperweightShipPreferences.h"
#include "support/QtTextPrinters.h"

#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

namespace tallix {
namespace {

using namespace test;
using namespace std::chrono_literals;
using Operation = BranchesStore::CleanupProgress::Operation;

WorkItem row(const QString& name, std::optional<qint64> bytes = std::nullopt) {
    WorkItem item;
    item.repositoryID = QStringLiteral("/r/.git");
    item.id = item.repositoryID + QStringLiteral("|worktree|/w/") + name;
    item.branch = name;
    item.worktreePath = QStringLiteral("/w/") + name;
    item.tip = QStringLiteral("0123abcd");
    if (bytes) {
        FolderSize size;
        size.totalBytes = *bytes;
        item.size = size;
    }
    return item;
}

BranchesSnapshot withItems(QList<WorkItem> items, BranchesActivity activity = BranchesActivity::idle()) {
    BranchesSnapshot snapshot;
    snapshot.items = std::move(items);
    snapshot.activity = activity;
    return snapshot;
}

class BranchesStoreTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::shared_ptr<QSettings> defaults =
        std::make_shared<QSettings>(dir.filePath(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    std::shared_ptr<VirtualClock> clock =
        std::make_shared<VirtualClock>(QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>(clock);
    std::shared_ptr<std::atomic<int>> diskReads = std::make_shared<std::atomic<int>>(0);
    std::chrono::steady_clock::time_point steady{};
    std::unique_ptr<BranchesStore> store;

    void SetUp() override { store = make(); }
    void TearDown() override {
        store.reset();
        // What still waits on the pool or the event loop ends before the next test.
        spinUntil([] { return false; }, 20);
    }

    std::unique_ptr<BranchesStore> make(BranchesStore::Dependencies extra = {}) {
        BranchesStore::Dependencies d = std::move(extra);
        d.defaults = defaults;
        d.scanner = scanner;
        d.diskPath = dir.path();
        d.clock = clock;
        d.readDiskSpace = [reads = diskReads](const QString&) {
            const int n = ++*reads;
            return std::optional(DiskSpace{1000, 100 + n});
        };
        d.steadyNow = [this] { return steady; };
        return std::make_unique<BranchesStore>(std::move(d));
    }
    std::shared_ptr<FakeScanner::Scan> lastScan() const { return scanner->scans.last(); }
    void waitForDiskReads(int n) {
        ASSERT_TRUE(spinUntil([&] { return *diskReads >= n && store->diskSpace(); }));
        // Reads end on the pool in any order; each one is applied as it arrives.
        spinUntil([] { return false; }, 50);
    }
    // Lets the clearing's rows run to their end.
    void runUntilIdle() {
        for (int i = 0; i < 20 && store->isDeleting(); ++i)
            clock->advance(1s);
        ASSERT_FALSE(store->isDeleting());
    }
};

TEST_F(BranchesStoreTest, OneRelinkLoopAtATimeWhileVisible) {
    store->setVisible(true);
    store->setVisible(true);
    clock->advance(4999ms);
    EXPECT_EQ(scanner->relinks, 0);
    clock->advance(1ms);
    EXPECT_EQ(scanner->relinks, 1);
    clock->advance(5s);
    EXPECT_EQ(scanner->relinks, 2);

    store->setVisible(false);
    clock->advance(20s);
    EXPECT_EQ(scanner->relinks, 2);
    // Shown again, the first pass comes a full interval later.
    clock->advance(2s);
    store->setVisible(true);
    clock->advance(4s);
    EXPECT_EQ(scanner->relinks, 2);
    clock->advance(1s);
    EXPECT_EQ(scanner->relinks, 3);
    EXPECT_TRUE(scanner->scans.isEmpty());
}

TEST_F(BranchesStoreTest, ARelinkPutsWhatChangedOnTheRowsShownAndNothingElse) {
    store->startScan(false);
    const WorkItem a = row(QStringLiteral("a")), b = row(QStringLiteral("b")), c = row(QStringLiteral("c"));
    lastScan()->send(withItems({a, b, c}, BranchesActivity::measuring(1, 2)));
    const QSignalSpy changes(store.get(), &BranchesStore::snapshotChanged);
    store->setVisible(true);

    // Nothing changed: nothing is sent.
    clock->advance(5s);
    EXPECT_EQ(changes.count(), 0);

    WorkProcess process;
    process.id = 42;
    process.folder = *c.worktreePath;
    // Links c holds already, and a row the snapshot doesn't hold (it comes with the scan's next
    // publication), change nothing; c's process does, and only c.
    scanner->relinked = {
        BranchesScanner::RowLinks{b.id, {}, {}, false}, BranchesScanner::RowLinks{c.id, {}, {process}, false},
        BranchesScanner::RowLinks{QStringLiteral("/r/.git|branch|new"), {}, {process}, false}};
    clock->advance(5s);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(store->changedRows(), QList<qsizetype>{2});
    WorkItem linked = c;
    linked.processes = {process};
    linked.facts.runningProcesses = 1;
    EXPECT_EQ(store->snapshot().items, (QList<WorkItem>{a, b, linked}));
    // The rest waits for the scan.
    EXPECT_EQ(store->snapshot().activity, BranchesActivity::measuring(1, 2));

    clock->advance(5s);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(BranchesStoreTest, APublicationSaysWhichRowsItChanged) {
    store->startScan(false);
    const WorkItem a = row(QStringLiteral("a")), b = row(QStringLiteral("b"));
    lastScan()->send(withItems({a, b}, BranchesActivity::checking(0, 2)));
    EXPECT_EQ(store->changedRows(), std::nullopt);
    WorkItem checked = b;
    checked.facts.ownCommits = 0;
    lastScan()->send(withItems({a, checked}, BranchesActivity::checking(1, 2)));
    EXPECT_EQ(store->changedRows(), QList<qsizetype>{1});
    // Another activity alone changes no row.
    lastScan()->send(withItems({a, checked}, BranchesActivity::idle()));
    EXPECT_EQ(store->changedRows(), QList<qsizetype>{});
    // Rows come or go: anything may have changed.
    lastScan()->send(withItems({checked}));
    EXPECT_EQ(store->changedRows(), std::nullopt);
}

TEST_F(BranchesStoreTest, ANewerScanDropsTheOlderScansSnapshots) {
    store->startScan(false);
    const auto first = lastScan();
    steady += 30s;
    store->startScan(true);
    const auto second = lastScan();
    ASSERT_EQ(scanner->scans.size(), 2);
    EXPECT_TRUE(first->token.isCancelled());
    EXPECT_TRUE(second->force);
    EXPECT_EQ(store->timeSinceLastScanStarted(), 0ms);

    first->send(withItems({row(QStringLiteral("old"))}));
    EXPECT_TRUE(store->snapshot().items.isEmpty());
    second->send(withItems({row(QStringLiteral("new"))}, BranchesActivity::checking(0, 1)));
    EXPECT_EQ(store->snapshot().items.first().branch, QStringLiteral("new"));
    // Steady time, whatever the wall clock does.
    clock->setNow(clock->now().addDays(-1));
    steady += 90s;
    EXPECT_EQ(store->timeSinceLastScanStarted(), 90s);

    // Its last snapshot, idle after checking, reads the disk once; idle after idle does not.
    second->send(withItems({row(QStringLiteral("new"))}));
    waitForDiskReads(1);
    second->send(withItems({row(QStringLiteral("newer"))}));
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(*diskReads, 1);
}

TEST_F(BranchesStoreTest, WindowRequestsDuringAScanStartNoOtherScan) {
    store->windowOpened();
    ASSERT_EQ(scanner->scans.size(), 1);
    EXPECT_FALSE(lastScan()->force);
    EXPECT_TRUE(store->isMeasuringToolStorage());
    for (int i = 0; i < 3; ++i)
        store->windowOpened();
    EXPECT_EQ(scanner->scans.size(), 1);
    EXPECT_FALSE(lastScan()->token.isCancelled());
    // Tool storage once per opening, forced.
    EXPECT_EQ(scanner->toolStorageForces, QList<bool>{true});
    waitForDiskReads(4);

    // A rescan, an added folder and the delegate's refresh still start over.
    store->startScan(true);
    EXPECT_EQ(scanner->scans.size(), 2);
    EXPECT_TRUE(store->addFolder(QStringLiteral("/work/app")).added);
    EXPECT_EQ(scanner->scans.size(), 3);
    EXPECT_EQ(AddedFolders::read(*defaults), QStringList{QStringLiteral("/work/app")});
    EXPECT_FALSE(store->addFolder(QStringLiteral("/work/app")).added);
    EXPECT_EQ(scanner->scans.size(), 3);

    // Once a scan has ended, the next opening scans again.
    lastScan()->finish();
    store->windowOpened();
    EXPECT_EQ(scanner->scans.size(), 4);
}

TEST_F(BranchesStoreTest, ToolStorageIsMeasuredOnceAtATimeAndAgainAfterAnInterruptedOpening) {
    scanner->measured = {
        ToolStorageEntry{QStringLiteral("Codex"), QStringLiteral("/h/.codex"), 5, ToolStorageKind::history}};
    store->windowOpened();
    store->loadToolStorage(true);
    EXPECT_EQ(scanner->toolStorages, 1);
    store->windowClosed();
    EXPECT_FALSE(store->isMeasuringToolStorage());
    EXPECT_EQ(scanner->saves, 1);
    clock->advance(10s);
    EXPECT_FALSE(store->hasMeasuredToolStorage());

    store->windowOpened();
    EXPECT_EQ(scanner->toolStorages, 2);
    clock->advance(10s);
    EXPECT_FALSE(store->isMeasuringToolStorage());
    EXPECT_TRUE(store->hasMeasuredToolStorage());
    EXPECT_EQ(store->toolStorage(), scanner->measured);
    // Closing and opening again measures once more.
    store->windowClosed();
    store->windowOpened();
    EXPECT_EQ(scanner->toolStorages, 3);
    clock->advance(10s);
}

TEST_F(BranchesStoreTest, ACleanupBlocksScansRelinksAndMeasurements) {
    store->windowOpened();
    const auto scan = lastScan();
    QList<WorkItem> items;
    for (int i = 0; i < 10; ++i)
        items.append(row(QStringLiteral("r%1").arg(i)));
    store->startDelete(items);
    EXPECT_TRUE(store->isDeleting());
    EXPECT_TRUE(scan->token.isCancelled());
    EXPECT_FALSE(store->isMeasuringToolStorage());
    ASSERT_TRUE(store->cleanupProgress());
    EXPECT_EQ(*store->cleanupProgress(),
              (BranchesStore::CleanupProgress{Operation::clearing, 0, 10, QStringLiteral("r0"), false}));

    // The cancelled scan's late snapshot and every request meanwhile change nothing.
    scan->send(withItems({row(QStringLiteral("late"))}));
    EXPECT_TRUE(store->snapshot().items.isEmpty());
    store->startScan(true);
    store->loadToolStorage(true);
    store->windowOpened();
    store->startDelete({row(QStringLiteral("c"))});
    clock->advance(5s);
    EXPECT_EQ(scanner->scans.size(), 1);
    EXPECT_EQ(scanner->toolStorages, 1);
    EXPECT_EQ(scanner->relinks, 0);
    EXPECT_EQ(scanner->clearings.size(), 1);
    ASSERT_TRUE(store->cleanupProgress());
    EXPECT_EQ(*store->cleanupProgress(),
              (BranchesStore::CleanupProgress{Operation::clearing, 5, 10, QStringLiteral("r5"), false}));
    EXPECT_EQ(store->snapshot().deletions.size(), 5);

    // Done while visible: opened afresh, with the measurement it cut short.
    runUntilIdle();
    EXPECT_EQ(scanner->scans.size(), 2);
    EXPECT_EQ(scanner->toolStorages, 2);
    EXPECT_EQ(store->resultMessage()->text, QStringLiteral("Deleted 10 items."));
    EXPECT_EQ(store->resultMessage()->deletedCount, 10);
    EXPECT_EQ(scanner->saves, 0);
    clock->advance(10s);
}

TEST_F(BranchesStoreTest, StoppingAfterTheFirstOfFiveRows) {
    QList<WorkItem> items;
    for (int i = 0; i < 5; ++i)
        items.append(row(QStringLiteral("r%1").arg(i), 100));
    const QSignalSpy progress(store.get(), &BranchesStore::cleanupProgressChanged);
    store->startDelete(items);
    ASSERT_TRUE(store->cleanupProgress());
    store->stopDeleting();
    EXPECT_TRUE(store->cleanupProgress()->isStopping);
    EXPECT_TRUE(store->isDeleting());
    runUntilIdle();
    ASSERT_TRUE(store->resultMessage());
    const BranchesStore::ResultMessage& result = *store->resultMessage();
    EXPECT_EQ(result.text, QStringLiteral("Deleted r0.\nStopped. 4 left as they were."));
    EXPECT_FALSE(result.isProblem);
    EXPECT_EQ(result.deletedCount, 1);
    EXPECT_EQ(result.freedBytes, 100);
    EXPECT_EQ(result.undoable.size(), 1);
    EXPECT_FALSE(store->cleanupProgress());
    EXPECT_GE(progress.count(), 2);
    // Hidden: the scanner saves its cache.
    EXPECT_EQ(scanner->saves, 1);
}

TEST_F(BranchesStoreTest, StoppingWithOneRowLeftSaysItInTheSingular) {
    store->startDelete({row(QStringLiteral("r0"), 100), row(QStringLiteral("r1"), 100)});
    ASSERT_TRUE(store->cleanupProgress());
    store->stopDeleting();
    runUntilIdle();
    ASSERT_TRUE(store->resultMessage());
    EXPECT_EQ(store->resultMessage()->text, QStringLiteral("Deleted r0.\nStopped. 1 left as it was."));
}

TEST_F(BranchesStoreTest, QuittingWaitsForTheRowInHandOrTheWholeRestore) {
    // Nothing running: quitting goes on at once.
    EXPECT_TRUE(SharedTask<void>(store->finishRunForQuit()).isFinished());

    QList<WorkItem> items;
    for (int i = 0; i < 3; ++i)
        items.append(row(QStringLiteral("r%1").arg(i), 100));
    store->startDelete(items);
    const SharedTask<void> quitting(store->finishRunForQuit());
    EXPECT_FALSE(quitting.isFinished());
    EXPECT_TRUE(store->cleanupProgress()->isStopping);
    runUntilIdle();
    EXPECT_TRUE(quitting.isFinished());
    EXPECT_EQ(store->resultMessage()->text, QStringLiteral("Deleted r0.\nStopped. 2 left as they were."));
    EXPECT_EQ(store->resultMessage()->undoable.size(), 1);

    const DeletionRecord first = FakeScanner::recordOf(row(QStringLiteral("first")));
    const DeletionRecord second = FakeScanner::recordOf(row(QStringLiteral("second")));
    store->startUndo({first, second});
    const SharedTask<void> quittingDuringRestore(store->finishRunForQuit());
    clock->advance(1s);
    EXPECT_FALSE(quittingDuringRestore.isFinished());
    clock->advance(1s);
    EXPECT_TRUE(quittingDuringRestore.isFinished());
    EXPECT_EQ(scanner->restored, (QStringList{"first", "second"}));
}

TEST_F(BranchesStoreTest, ARestoreAskedDuringAClearingIsRefusedAndQuittingStillWaits) {
    QList<WorkItem> items;
    for (int i = 0; i < 3; ++i)
        items.append(row(QStringLiteral("r%1").arg(i), 100));
    store->startDelete(items);
    store->startUndo({FakeScanner::recordOf(row(QStringLiteral("old")))});
    const SharedTask<void> quitting(store->finishRunForQuit());
    EXPECT_FALSE(quitting.isFinished());
    runUntilIdle();
    EXPECT_TRUE(quitting.isFinished());
    EXPECT_TRUE(scanner->restored.isEmpty());
    EXPECT_EQ(store->resultMessage()->text, QStringLiteral("Deleted r0.\nStopped. 2 left as they were."));
}

TEST_F(BranchesStoreTest, AFolderThatCouldNotBeDeletedWholeIsSaidAndNotCountedAsFreed) {
    // r0's folder kept a file nobody may delete (a root-owned tool in node_modules).
    scanner->leftBehind = {{QStringLiteral("/w/r0"), QStringLiteral("/w/.tallix-removing-A"), 30}};
    store->startDelete({row(QStringLiteral("r0"), 33000), row(QStringLiteral("r1"), 1000)});
    runUntilIdle();
    ASSERT_TRUE(spinUntil([&] { return store->resultMessage() && store->resultMessage()->isProblem; }));
    const BranchesStore::ResultMessage& result = *store->resultMessage();
    EXPECT_EQ(result.freedBytes, 1030);
    EXPECT_EQ(result.text,
              QStringLiteral("Deleted 2 items.\nSome files of r0 couldn't be deleted. They are in "
                             "/w/.tallix-removing-A."));
    EXPECT_EQ(result.leftovers, QStringList{QStringLiteral("/w/.tallix-removing-A")});
    EXPECT_EQ(result.deletedCount, 2);
    EXPECT_EQ(result.undoable.size(), 2);
}

TEST_F(BranchesStoreTest, ALogThatCouldNotBeWrittenIsSaidWithTheResult) {
    scanner->logProblem = BranchesScanner::cannotSaveRecord;
    scanner->outcomes.insert(
        row(QStringLiteral("b")).id,
        DeletionOutcome::refused(
            QStringLiteral("b"),
            QStringLiteral("It has new commits since you reviewed it. Check it again.")));
    store->startDelete({row(QStringLiteral("a")), row(QStringLiteral("b"))});
    runUntilIdle();
    EXPECT_EQ(
        store->resultMessage()->text,
        QStringLiteral(
            "Deleted a.\nb wasn't deleted. It has new commits since you reviewed it. Check it again.\n") +
            BranchesScanner::cannotSaveRecord);
    EXPECT_TRUE(store->resultMessage()->isProblem);
}

// Restore pressed on one row, then on others while it runs: one run takes them all, each once,
// and the repositories are read once, after it.
TEST_F(BranchesStoreTest, RestoresPressedWhileOneRunsJoinItAndOneReadFollows) {
    const DeletionRecord first = FakeScanner::recordOf(row(QStringLiteral("first")));
    const DeletionRecord second = FakeScanner::recordOf(row(QStringLiteral("second")));
    const DeletionRecord third = FakeScanner::recordOf(row(QStringLiteral("third")));
    BranchesStore::Dependencies initial;
    initial.initialSnapshot.deletions = {first, second, third};
    store = make(std::move(initial));

    store->startUndo({first});
    store->startUndo({second, first});
    EXPECT_EQ(store->cleanupProgress()->total, 2);
    clock->advance(1s);
    store->startUndo({third});
    EXPECT_EQ(store->cleanupProgress()->total, 3);
    for (int i = 0; i < 3; ++i)
        clock->advance(1s);
    EXPECT_EQ(scanner->restored, (QStringList{"first", "second", "third"}));
    EXPECT_FALSE(store->cleanupProgress());
    EXPECT_EQ(store->resultMessage()->text,
              QStringLiteral("Restored. Caches and ignored files don't come back."));
    EXPECT_TRUE(store->snapshot().deletions.isEmpty());
    EXPECT_TRUE(scanner->scans.isEmpty());
    store->setVisible(true);
    EXPECT_EQ(scanner->scans.size(), 1);

    // A press after the run is a run of its own.
    lastScan()->finish();
    store->setVisible(false);
    store->startUndo({first});
    clock->advance(1s);
    EXPECT_EQ(scanner->restored.size(), 4);

    // Each restore of a run but the last leaves its end to the next one's claim; one that
    // joins once the last has begun has that one write its end at once.
    store->startUndo({second, third});
    clock->advance(1s);
    clock->advance(1s);
    EXPECT_EQ(scanner->restored.size(), 6);
    EXPECT_EQ(scanner->followed, (QList<bool>{false, false, false, false, true, false}));
}

// When, in a restore run, Restore is pressed again.
enum class Moment {
    beforeItListsItsRecords, // in the very turn the run began, its cancelled scan still going
    whileItWaitsForTheScan,  // later, the cancelled scan's late snapshot dropped and the scan still going
    whileItRestoresOneOfSeveral,
    whileItRestoresItsLast,
    whileItReadsTheRepositoriesAfter, // the scan that follows the run
};

struct PressCase {
    const char* name;
    Moment moment;
    bool comesBack; // whether the record pressed again is restored
    QStringList said;
};

void PrintTo(const PressCase& c, std::ostream* os) {
    *os << c.name;
}

const QString restoredText = QStringLiteral("Restored. Caches and ignored files don't come back.");
const QString failedText = QStringLiteral("second: Nope.");

QStringList namesOf(const QList<DeletionRecord>& records) {
    QStringList names;
    for (const DeletionRecord& record : records)
        names.append(record.displayName);
    return names;
}

class RestorePressTest : public BranchesStoreTest, public ::testing::WithParamInterface<PressCase> {};

// Restore pressed on two records, then on a third at one moment of that run: the third is taken
// by the run or starts the next, every record is restored once, and no result says "Restored."
// of a record that didn't come back.
TEST_P(RestorePressTest, APressIsTakenByTheRunOrTheNextAndSaidForWhatCameBack) {
    const PressCase& c = GetParam();
    const DeletionRecord first = FakeScanner::recordOf(row(QStringLiteral("first")));
    const DeletionRecord extra = FakeScanner::recordOf(row(QStringLiteral("extra")));
    const DeletionRecord second = FakeScanner::recordOf(row(QStringLiteral("second")));
    BranchesStore::Dependencies initial;
    initial.initialSnapshot.deletions = {first, extra, second};
    store = make(std::move(initial));
    scanner->scansOutliveTheirCancel = true;
    const auto endScans = qScopeGuard([&] {
        for (const auto& scan : std::as_const(scanner->scans))
            scan->finish();
    });
    if (!c.comesBack)
        scanner->restores.insert(QStringLiteral("second"), RestoreOutcome::failed(QStringLiteral("Nope.")));
    QStringList said;
    QObject::connect(store.get(), &BranchesStore::resultMessageChanged, store.get(), [&] {
        if (store->resultMessage())
            said.append(store->resultMessage()->text);
    });
    const auto pressAgainAt = [&](Moment moment) {
        if (moment != c.moment)
            return;
        store->startUndo({second});
        ASSERT_TRUE(store->cleanupProgress());
        // Counted with the run it joined, or the first of its own.
        EXPECT_EQ(store->cleanupProgress()->total,
                  moment == Moment::whileItReadsTheRepositoriesAfter ? 1 : 3);
    };

    store->windowOpened();
    const auto scan = lastScan();
    store->startUndo({first, extra});
    pressAgainAt(Moment::beforeItListsItsRecords);
    EXPECT_TRUE(scan->token.isCancelled());
    scan->send(withItems({row(QStringLiteral("late"))}));
    clock->advance(1s);
    EXPECT_TRUE(store->snapshot().items.isEmpty());
    EXPECT_TRUE(scanner->followed.isEmpty());
    pressAgainAt(Moment::whileItWaitsForTheScan);
    scan->finish();
    ASSERT_EQ(scanner->followed.size(), 1);
    pressAgainAt(Moment::whileItRestoresOneOfSeveral);
    clock->advance(1s);
    ASSERT_EQ(scanner->followed.size(), 2);
    pressAgainAt(Moment::whileItRestoresItsLast);
    runUntilIdle();
    // Shown: the repositories are read once the run is over.
    ASSERT_EQ(scanner->scans.size(), 2);
    const auto after = lastScan();
    pressAgainAt(Moment::whileItReadsTheRepositoriesAfter);
    if (c.moment == Moment::whileItReadsTheRepositoriesAfter) {
        EXPECT_TRUE(after->token.isCancelled());
        after->finish();
        runUntilIdle();
        EXPECT_EQ(scanner->scans.size(), 3);
    }

    for (const QString& name : {"first", "extra", "second"})
        EXPECT_EQ(scanner->restored.count(name), 1) << qPrintable(name);
    EXPECT_EQ(scanner->restored.size(), 3);
    EXPECT_EQ(said, c.said);
    ASSERT_TRUE(store->resultMessage());
    const QStringList left = c.comesBack ? QStringList() : QStringList{QStringLiteral("second")};
    EXPECT_EQ(namesOf(store->resultMessage()->undoable), left);
    EXPECT_EQ(namesOf(store->snapshot().deletions), left);
    EXPECT_FALSE(lastScan()->token.isCancelled());
}

INSTANTIATE_TEST_SUITE_P(
    Moments, RestorePressTest,
    ::testing::Values(
        PressCase{"BeforeItListsItsRecords", Moment::beforeItListsItsRecords, true, {restoredText}},
        PressCase{"BeforeItListsItsRecordsAndFails", Moment::beforeItListsItsRecords, false, {failedText}},
        PressCase{"WhileItWaitsForTheScan", Moment::whileItWaitsForTheScan, true, {restoredText}},
        PressCase{"WhileItWaitsForTheScanAndFails", Moment::whileItWaitsForTheScan, false, {failedText}},
        PressCase{"WhileItRestoresOneOfSeveral", Moment::whileItRestoresOneOfSeveral, true, {restoredText}},
        PressCase{
            "WhileItRestoresOneOfSeveralAndFails", Moment::whileItRestoresOneOfSeveral, false, {failedText}},
        PressCase{"WhileItRestoresItsLast", Moment::whileItRestoresItsLast, true, {restoredText}},
        PressCase{"WhileItRestoresItsLastAndFails", Moment::whileItRestoresItsLast, false, {failedText}},
        PressCase{"WhileItReadsTheRepositoriesAfter",
                  Moment::whileItReadsTheRepositoriesAfter,
                  true,
                  {restoredText, restoredText}},
        PressCase{"WhileItReadsTheRepositoriesAfterAndFails",
                  Moment::whileItReadsTheRepositoriesAfter,
                  false,
                  {restoredText, failedText}}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

// Restores awaited while another waits for the scan it cancelled: they join it, and each
// returns when that run is over; one asked during a clearing returns at once.
TEST_F(BranchesStoreTest, AnAwaitedRestoreJoinsTheRunUnderWayAndReturnsWithIt) {
    scanner->scansOutliveTheirCancel = true;
    store->startScan(false);
    const auto scan = lastScan();
    const auto endScans = qScopeGuard([&] {
        for (const auto& each : std::as_const(scanner->scans))
            each->finish();
    });
    const SharedTask<void> first(store->undo({FakeScanner::recordOf(row(QStringLiteral("first")))}));
    const SharedTask<void> second(store->undo({FakeScanner::recordOf(row(QStringLiteral("second")))}));
    EXPECT_EQ(store->cleanupProgress()->total, 2);
    scan->finish();
    clock->advance(1s);
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    clock->advance(1s);
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(scanner->restored, (QStringList{"first", "second"}));

    store->startDelete({row(QStringLiteral("a"))});
    EXPECT_TRUE(
        SharedTask<void>(store->undo({FakeScanner::recordOf(row(QStringLiteral("old")))})).isFinished());
    runUntilIdle();
    EXPECT_EQ(scanner->restored.size(), 2);
}

// A record another window restored meanwhile is said, and offered no more.
TEST_F(BranchesStoreTest, RestoringGoesOnPastAFailureAndKeepsItsRecord) {
    const DeletionRecord first = FakeScanner::recordOf(row(QStringLiteral("first")));
    const DeletionRecord second = FakeScanner::recordOf(row(QStringLiteral("second")));
    const DeletionRecord elsewhere = FakeScanner::recordOf(row(QStringLiteral("elsewhere")));
    const DeletionRecord partly = FakeScanner::recordOf(row(QStringLiteral("partly")));
    BranchesStore::Dependencies initial;
    initial.initialSnapshot.deletions = {first, second, elsewhere, partly};
    store = make(std::move(initial));
    scanner->restores.insert(QStringLiteral("second"), RestoreOutcome::failed(QStringLiteral("Nope.")));
    scanner->restores.insert(QStringLiteral("elsewhere"),
                             RestoreOutcome::gone(BranchesScanner::restoredElsewhere));
    scanner->restores.insert(QStringLiteral("partly"), RestoreOutcome::restoredPartly(QStringLiteral(
                                                           "The branch is back. No upstream.")));

    bool finished = false;
    const auto restore = [&]() -> QCoro::Task<void> {
        co_await store->undo({first, second, elsewhere, partly});
        finished = true;
    };
    runDetached(restore(), "restoring");
    ASSERT_TRUE(store->cleanupProgress());
    EXPECT_EQ(store->cleanupProgress()->operation, Operation::restoring);
    // A restore cannot be stopped, and no clearing starts meanwhile.
    store->stopDeleting();
    EXPECT_FALSE(store->cleanupProgress()->isStopping);
    store->startDelete({row(QStringLiteral("x"))});
    for (int i = 0; i < 4; ++i)
        clock->advance(1s);
    ASSERT_TRUE(finished);
    EXPECT_TRUE(scanner->clearings.isEmpty());
    EXPECT_EQ(scanner->restored, (QStringList{"first", "second", "elsewhere", "partly"}));
    const BranchesStore::ResultMessage& result = *store->resultMessage();
    EXPECT_EQ(result.text, QStringLiteral("second: Nope.\nelsewhere: It was already restored in another "
                                          "window.\npartly: The branch is back. No upstream."));
    EXPECT_TRUE(result.isProblem);
    EXPECT_EQ(result.undoable, QList<DeletionRecord>{second});
    EXPECT_EQ(store->snapshot().deletions, QList<DeletionRecord>{second});
    EXPECT_TRUE(store->needsRepositoryReadAfterRestore());

    // Hidden when it ended: the repositories are read when the window shows again.
    EXPECT_EQ(scanner->saves, 1);
    EXPECT_TRUE(scanner->scans.isEmpty());
    store->setVisible(true);
    EXPECT_EQ(scanner->scans.size(), 1);
    EXPECT_FALSE(store->needsRepositoryReadAfterRestore());

    // Nothing failed: the one sentence, nothing to restore.
    store->setVisible(false);
    lastScan()->finish();
    runDetached(store->undo({second}), "restoring");
    scanner->restores.clear();
    clock->advance(1s);
    EXPECT_EQ(store->resultMessage()->text,
              QStringLiteral("Restored. Caches and ignored files don't come back."));
    EXPECT_FALSE(store->resultMessage()->isProblem);
    EXPECT_TRUE(store->resultMessage()->undoable.isEmpty());
    EXPECT_TRUE(store->snapshot().deletions.isEmpty());
}

TEST_F(BranchesStoreTest, ClosingDuringACleanupNeitherStopsItNorSaves) {
    store->windowOpened();
    store->startDelete({row(QStringLiteral("a"))});
    store->windowClosed();
    EXPECT_EQ(scanner->saves, 0);
    EXPECT_TRUE(store->isDeleting());
    runUntilIdle();
    EXPECT_EQ(store->resultMessage()->text, QStringLiteral("Deleted a."));
    EXPECT_EQ(scanner->saves, 1);
}

TEST_F(BranchesStoreTest, EvidenceIsLoadedOncePerKey) {
    WorkItem item = row(QStringLiteral("a"));
    store->loadEvidence(item);
    store->loadEvidence(item);
    ASSERT_TRUE(spinUntil([&] { return store->evidence().size() == 1; }));
    store->loadEvidence(item);
    EXPECT_EQ(scanner->evidenceLoads, 1);
    item.facts.changedFiles = 2;
    store->loadEvidence(item);
    ASSERT_TRUE(spinUntil([&] { return store->evidence().size() == 2; }));
    EXPECT_EQ(store->evidence().value(BranchesStore::evidenceKey(item)).commits, QStringList{item.id});
}

TEST_F(BranchesStoreTest, ShipsAndTheStorageBreakdownAreWrittenOnlyWhenTheyChange) {
    EXPECT_EQ(store->ship(PaperweightID::memory), PaperweightShipKind::sailboat);
    EXPECT_EQ(store->ship(PaperweightID::storage), PaperweightShipKind::galleon);
    store->chooseShip(PaperweightShipKind::sailboat, PaperweightID::memory);
    EXPECT_FALSE(defaults->contains(QLatin1String(PaperweightShipPreferences::memoryKey)));
    const QSignalSpy storageShip(store.get(), &BranchesStore::storageShipChanged);
    store->chooseShip(PaperweightShipKind::tug, PaperweightID::storage);
    EXPECT_EQ(storageShip.count(), 1);
    EXPECT_EQ(store->storageShip(), PaperweightShipKind::tug);
    EXPECT_EQ(PaperweightShipPreferences::ship(PaperweightID::storage, *defaults), PaperweightShipKind::tug);
    EXPECT_EQ(make()->storageShip(), PaperweightShipKind::tug);

    const StorageBreakdown first{10, 20, 30, 40, clock->now()};
    store->recordStorageBreakdown(first);
    EXPECT_EQ(StorageBreakdown::load(*defaults), first);
    StorageBreakdown later = first;
    later.measuredAt = clock->now().addSecs(60);
    store->recordStorageBreakdown(later);
    EXPECT_EQ(StorageBreakdown::load(*defaults), first);
    later.cacheBytes = 21;
    store->recordStorageBreakdown(later);
    EXPECT_EQ(StorageBreakdown::load(*defaults), later);
}

// The words of a clearing run, as a table of outcomes.
struct MessageCase {
    const char* name;
    QList<DeletionOutcome> outcomes;
    QString text;
    bool isProblem;
    int deletedCount;
    int undoable;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

DeletionRecord recordNamed(const char* name, bool tip = true, bool folder = true) {
    WorkItem item = row(QString::fromLatin1(name));
    if (!tip)
        item.tip.reset();
    if (!folder)
        item.worktreePath.reset();
    return FakeScanner::recordOf(item);
}

// A worktree's record without its config, which was too large to keep.
DeletionRecord configNotKept(const char* name) {
    DeletionRecord record = recordNamed(name);
    record.worktreeFilesNotKept = {QStringLiteral("config.worktree")};
    return record;
}

class MessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTest, SaysWhatWentAndWhatStayed) {
    const MessageCase& c = GetParam();
    const BranchesStore::ResultMessage message = BranchesStore::message(c.outcomes);
    EXPECT_EQ(message.text, c.text);
    EXPECT_EQ(message.isProblem, c.isProblem);
    EXPECT_EQ(message.deletedCount, c.deletedCount);
    EXPECT_EQ(message.undoable.size(), c.undoable);
    EXPECT_EQ(message.freedBytes, 0);
    EXPECT_FALSE(message.id.isNull());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MessageTest,
    ::testing::Values(
        MessageCase{"Nothing", {}, QString(), false, 0, 0},
        MessageCase{
            "OneWorktree", {DeletionOutcome::deleted(recordNamed("fix"))}, "Deleted fix.", false, 1, 1},
        MessageCase{
            "TwoAndARefusal",
            {DeletionOutcome::deleted(recordNamed("a")),
             DeletionOutcome::refused("b", "It has new commits since you reviewed it. Check it again."),
             DeletionOutcome::deleted(recordNamed("c"))},
            "Deleted 2 items.\nb wasn't deleted. It has new commits since you reviewed it. Check it again.",
            true,
            2,
            2},
        MessageCase{
            "FailedAfterTheFolderWent",
            {DeletionOutcome::failed("d", "The branch changed, so it was left alone.", recordNamed("d"))},
            "Deleted d.\nd: The branch changed, so it was left alone.",
            true,
            1,
            1},
        MessageCase{"FailedWithNothingRemoved",
                    {DeletionOutcome::failed("e", "Git couldn't remove the folder: busy", std::nullopt)},
                    "e: Git couldn't remove the folder: busy",
                    true,
                    0,
                    0},
        MessageCase{
            "AConfigNotKept",
            {DeletionOutcome::deleted(configNotKept("g")), DeletionOutcome::deleted(recordNamed("h"))},
            "Deleted 2 items.\ng: Tallix couldn't keep its config.worktree, so Restore doesn't "
            "bring it back.",
            false,
            2,
            2},
        MessageCase{"NoTipIsNotUndoable",
                    {DeletionOutcome::deleted(recordNamed("f", false))},
                    "Deleted f.",
                    false,
                    1,
                    0}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(FreedBytesTest, CountsTheMeasuredFoldersThatWent) {
    const WorkItem measured = row(QStringLiteral("m"), 1000);
    const WorkItem unmeasured = row(QStringLiteral("u"));
    WorkItem branchOnly = row(QStringLiteral("b"), 500);
    branchOnly.worktreePath.reset();
    const WorkItem refused = row(QStringLiteral("r"), 700);
    const WorkItem failedAfter = row(QStringLiteral("f"), 30);
    const WorkItem notReached = row(QStringLiteral("n"), 9);
    const QList<WorkItem> items = {measured, unmeasured, branchOnly, refused, failedAfter, notReached};
    const QList<DeletionOutcome> outcomes = {
        DeletionOutcome::deleted(FakeScanner::recordOf(measured)),
        DeletionOutcome::deleted(FakeScanner::recordOf(unmeasured)),
        DeletionOutcome::deleted(FakeScanner::recordOf(branchOnly)),
        DeletionOutcome::refused(QStringLiteral("r"), QStringLiteral("No.")),
        DeletionOutcome::failed(QStringLiteral("f"), QStringLiteral("Later."),
                                FakeScanner::recordOf(failedAfter))};
    EXPECT_EQ(BranchesStore::freedBytes(items, outcomes), 1030);
    EXPECT_EQ(BranchesStore::freedBytes({branchOnly}, {outcomes[2]}), 0);
    const WorkItem huge = row(QStringLiteral("h"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(BranchesStore::freedBytes({huge, measured},
                                        {DeletionOutcome::deleted(FakeScanner::recordOf(huge)),
                                         DeletionOutcome::deleted(FakeScanner::recordOf(measured))}),
              std::numeric_limits<qint64>::max());
}

TEST(EvidenceKeyTest, ChangesWithTheTipAndTheCounts) {
    WorkItem item;
    item.id = QStringLiteral("/r/.git|branch|a");
    EXPECT_EQ(BranchesStore::evidenceKey(item), QStringLiteral("/r/.git|branch|a||-1|-1|-1"));
    item.tip = QStringLiteral("abc");
    item.facts.commitsAtRisk = 3;
    item.facts.changedFiles = 0;
    item.facts.untrackedFiles = 12;
    EXPECT_EQ(BranchesStore::evidenceKey(item), QStringLiteral("/r/.git|branch|a|abc|3|0|12"));
}

} // namespace
} // namespace tallix
