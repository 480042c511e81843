#include "core/branchesstore/BranchesStore.h"

#include "core/async/Detached.h"
#include "core/async/RunOnPool.h"
#include "core/branches/AddedFolders.h"
#include "core/git/clearing/WorktreeOwnFiles.h"
#include "core/paperweights/PaperweightShipPreferences.h"
#include "core/system/AppPaths.h"

#include <QScopeGuard>
#include <QSettings>

#include <algorithm>
#include <limits>

namespace tallix {

namespace {

qint64 saturatingAdd(qint64 a, qint64 b) {
    if (b > 0 && a > std::numeric_limits<qint64>::max() - b)
        return std::numeric_limits<qint64>::max();
    return a + b;
}

QString countText(const std::optional<qint64>& count) {
    return QString::number(count.value_or(-1));
}

// The places of the rows that differ where after holds the rows of before in the same order,
// with the same repositories and unchecked folders, which the board reads with them; else none.
// A row the scanner did not change is the very row it published before: only the others are
// compared, each counted in compared.
std::optional<QList<qsizetype>> rowsChangedIn(const BranchesSnapshot& before, const BranchesSnapshot& after,
                                              quint64& compared) {
    if (before.items.size() != after.items.size() || before.repositories != after.repositories ||
        before.notCheckedFolders != after.notCheckedFolders)
        return std::nullopt;
    QList<qsizetype> changed;
    bool sameRows = true;
    // Chunks of rows both share hold the very same rows.
    before.items.forEachUnshared(after.items, [&](qsizetype i) {
        const SharedWorkItem& was = before.items.shared(i);
        const SharedWorkItem& is = after.items.shared(i);
        if (!sameRows || was.isSameRow(is))
            return;
        if (was->id != is->id) {
            sameRows = false;
            return;
        }
        ++compared;
        if (!(*was == *is))
            changed.append(i);
    });
    if (!sameRows)
        return std::nullopt;
    return changed;
}

// Everything of the snapshot but its rows.
BranchesSnapshot withoutRows(BranchesSnapshot snapshot) {
    snapshot.items = {};
    return snapshot;
}

quint64 comparedRows = 0;

} // namespace

quint64 BranchesStore::rowsCompared() {
    return comparedRows;
}

BranchesStore::BranchesStore(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_defaults(std::move(dependencies.defaults)),
      m_scanner(std::move(dependencies.scanner)),
      m_diskPath(dependencies.diskPath.isEmpty() ? AppPaths::homeDirectory()
                                                 : std::move(dependencies.diskPath)),
      m_clock(dependencies.clock ? std::move(dependencies.clock) : Clock::live()),
      m_readDiskSpace(std::move(dependencies.readDiskSpace)), m_steadyNow(std::move(dependencies.steadyNow)),
      m_snapshot(std::move(dependencies.initialSnapshot)),
      m_toolStorage(std::move(dependencies.initialToolStorage)),
      m_hasMeasuredToolStorage(!m_toolStorage.isEmpty()), m_diskSpace(dependencies.initialDiskSpace) {
    if (!m_defaults)
        m_defaults = std::make_shared<QSettings>();
    if (!m_steadyNow)
        m_steadyNow = &std::chrono::steady_clock::now;
    m_memoryShip = PaperweightShipPreferences::ship(PaperweightID::memory, *m_defaults);
    m_storageShip = PaperweightShipPreferences::ship(PaperweightID::storage, *m_defaults);
    if (!m_scanner)
        m_scanner = std::make_shared<BranchesScanner>(BranchesScanner::Environment::live(
            [defaults = m_defaults] { return AddedFolders::read(*defaults); }));
}

BranchesStore::~BranchesStore() {
    if (m_scanTask)
        m_scanTask->token.cancel();
    for (const std::optional<CancelToken>* task : {&m_toolStorageTask, &m_runningTask, &m_deleteTask})
        if (*task)
            (*task)->cancel();
    for (const CancelToken& token : std::as_const(m_evidenceTasks))
        token.cancel();
}

bool BranchesStore::isScanning() const {
    return m_scanTask && !m_scanTask->run.isFinished();
}

std::optional<std::chrono::milliseconds> BranchesStore::timeSinceLastScanStarted() const {
    if (!m_lastScanStartedAt)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_steadyNow() - *m_lastScanStartedAt);
}

void BranchesStore::windowOpened() {
    setVisible(true);
    // A scan under way (also the one a restore asked for) is not started over.
    if (!isScanning())
        startScan(false);
    readDiskSpace();
    if (m_isDeleting)
        return;
    if (!m_measuredToolsThisOpen) {
        m_measuredToolsThisOpen = true;
        loadToolStorage(true);
    }
}

void BranchesStore::setVisible(bool visible) {
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    stopRelinkLoop();
    if (!visible || m_isDeleting)
        return;
    if (m_needsRepositoryReadAfterRestore)
        startScan(false);
    const CancelToken token;
    m_runningTask = token;
    runDetached(runRelinkLoop(this, m_scanner, m_clock, token), "relinking sessions and processes");
}

void BranchesStore::stopRelinkLoop() {
    if (m_runningTask)
        m_runningTask->cancel();
    m_runningTask.reset();
}

void BranchesStore::startScan(bool force) {
    if (m_isDeleting)
        return;
    m_needsRepositoryReadAfterRestore = false;
    if (m_scanTask)
        m_scanTask->token.cancel();
    m_lastScanStartedAt = m_steadyNow();
    const CancelToken token;
    m_scanTask = Scan{token, SharedTask<void>(runScan(this, m_scanner, force, token))};
}

QCoro::Task<void> BranchesStore::runScan(QPointer<BranchesStore> self,
                                         std::shared_ptr<BranchesScanner> scanner, bool force,
                                         CancelToken token) {
    BranchesScanner::Publish publish = [self, token](BranchesSnapshot snapshot) -> QCoro::Task<void> {
        if (self)
            self->apply(std::move(snapshot), token);
        co_return;
    };
    try {
        co_await scanner->scan(force, std::move(publish), token);
    } catch (...) {
        // A cleanup waits for this task; what escapes ends here.
        reportBackgroundError("scanning branches", std::current_exception());
    }
}

void BranchesStore::apply(BranchesSnapshot snapshot, const CancelToken& scan) {
    // A newer scan, a closed window or a cleanup took over.
    if (scan.isCancelled() || m_isDeleting)
        return;
    const bool wasBusy = m_snapshot.activity.kind() != BranchesActivity::Kind::idle;
    const bool isIdle = snapshot.activity.kind() == BranchesActivity::Kind::idle;
    setSnapshot(std::move(snapshot));
    if (wasBusy && isIdle)
        readDiskSpace();
}

QCoro::Task<void> BranchesStore::runRelinkLoop(QPointer<BranchesStore> self,
                                               std::shared_ptr<BranchesScanner> scanner,
                                               std::shared_ptr<Clock> clock, CancelToken token) {
    while (true) {
        co_await clock->sleep(relinkInterval, token);
        if (token.isCancelled())
            co_return;
        const BranchesScanner::Relinked relinked = co_await scanner->relink();
        if (token.isCancelled() || !self)
            co_return;
        if (self->m_isDeleting)
            continue;
        // Only the rows' links change; the rest waits for a scan.
        self->applyLinks(relinked.changed);
    }
}

void BranchesStore::readDiskSpace() {
    runDetached(runDiskRead(this, m_readDiskSpace, m_diskPath), "reading disk space");
}

QCoro::Task<void> BranchesStore::runDiskRead(QPointer<BranchesStore> self,
                                             std::function<std::optional<DiskSpace>(const QString&)> read,
                                             QString folder) {
    if (!read)
        co_return;
    const std::optional<DiskSpace> space = co_await runOnPool([read, folder] { return read(folder); });
    if (self)
        self->updateObservedDiskSpace(space);
}

void BranchesStore::updateObservedDiskSpace(const std::optional<DiskSpace>& space) {
    if (space == m_diskSpace)
        return;
    m_diskSpace = space;
    emit diskSpaceChanged();
}

void BranchesStore::loadToolStorage(bool force) {
    if (m_isDeleting || m_toolStorageTask)
        return;
    setMeasuringToolStorage(true);
    const CancelToken token;
    m_toolStorageTask = token;
    runDetached(runToolStorage(this, m_scanner, force, token), "measuring tool storage");
}

QCoro::Task<void> BranchesStore::runToolStorage(QPointer<BranchesStore> self,
                                                std::shared_ptr<BranchesScanner> scanner, bool force,
                                                CancelToken token) {
    QList<ToolStorageEntry> entries = co_await scanner->toolStorage(force, token);
    // Whoever cancelled it has reset the flags.
    if (token.isCancelled() || !self)
        co_return;
    self->setToolStorage(std::move(entries));
    self->setHasMeasuredToolStorage(true);
    self->setMeasuringToolStorage(false);
    self->m_toolStorageTask.reset();
}

PaperweightShipKind BranchesStore::ship(PaperweightID paperweight) const {
    return paperweight == PaperweightID::memory ? m_memoryShip : m_storageShip;
}

void BranchesStore::chooseShip(PaperweightShipKind kind, PaperweightID paperweight) {
    if (kind == ship(paperweight))
        return;
    if (paperweight == PaperweightID::memory) {
        m_memoryShip = kind;
        emit memoryShipChanged();
    } else {
        m_storageShip = kind;
        emit storageShipChanged();
    }
    PaperweightShipPreferences::set(kind, paperweight, *m_defaults);
}

void BranchesStore::recordStorageBreakdown(const StorageBreakdown& breakdown) {
    if (breakdown.sameAmounts(StorageBreakdown::load(*m_defaults)))
        return;
    breakdown.save(*m_defaults);
}

AddedFolders::Appended BranchesStore::addFolder(const QString& path) {
    AddedFolders::Appended appended = AddedFolders::append(*m_defaults, path);
    if (appended.added)
        startScan(false);
    return appended;
}

void BranchesStore::loadEvidence(const WorkItem& item) {
    const QString key = evidenceKey(item);
    if (m_evidence.contains(key) || m_evidenceTasks.contains(key))
        return;
    const CancelToken token;
    m_evidenceTasks.insert(key, token);
    runDetached(runEvidence(this, m_scanner, item, key, token), "loading a row's evidence");
}

QCoro::Task<void> BranchesStore::runEvidence(QPointer<BranchesStore> self,
                                             std::shared_ptr<BranchesScanner> scanner, WorkItem item,
                                             QString key, CancelToken token) {
    const WorkEvidence evidence = co_await scanner->evidence(std::move(item), token);
    if (token.isCancelled() || !self)
        co_return;
    self->m_evidence.insert(key, evidence);
    self->m_evidenceTasks.remove(key);
    emit self->evidenceChanged();
}

void BranchesStore::windowClosed() {
    if (m_scanTask)
        m_scanTask->token.cancel();
    m_scanTask.reset();
    if (m_toolStorageTask)
        m_toolStorageTask->cancel();
    m_toolStorageTask.reset();
    stopRelinkLoop();
    for (const CancelToken& token : std::as_const(m_evidenceTasks))
        token.cancel();
    m_evidenceTasks.clear();
    m_isVisible = false;
    m_measuredToolsThisOpen = false;
    setMeasuringToolStorage(false);
    // The cleanup saves when it ends.
    if (m_isDeleting)
        return;
    runDetached(saveAndStop(m_scanner), "saving the branches cache");
}

QCoro::Task<void> BranchesStore::saveAndStop(std::shared_ptr<BranchesScanner> scanner) {
    co_await scanner->saveAndStop();
}

bool BranchesStore::beginCleanup(CleanupProgress::Operation operation, const QStringList& names) {
    if (names.isEmpty() || m_isDeleting)
        return false;
    setDeleting(true);
    setCleanupProgress(CleanupProgress{operation, 0, int(names.size()), names.first(), false});
    setResultMessage(std::nullopt);
    if (m_scanTask) {
        m_scanTask->token.cancel();
        m_scanBeforeCleanup = m_scanTask->run;
    } else {
        m_scanBeforeCleanup.reset();
    }
    m_scanTask.reset();
    stopRelinkLoop();
    if (m_toolStorageTask) {
        m_toolStorageTask->cancel();
        m_toolStorageTask.reset();
        // Cut short: the next opening measures again.
        m_measuredToolsThisOpen = false;
    }
    setMeasuringToolStorage(false);
    return true;
}

QCoro::Task<bool> BranchesStore::windDownScan() {
    const QPointer<BranchesStore> self(this);
    if (m_scanBeforeCleanup) {
        const SharedTask<void> scan = *m_scanBeforeCleanup;
        co_await scan.result();
        if (!self)
            co_return false;
        m_scanBeforeCleanup.reset();
    }
    co_return true;
}

void BranchesStore::startDelete(const QList<WorkItem>& reviewed) {
    // In the order the clearing takes them, which the progress follows.
    const QList<WorkItem> items = BranchesScanner::clearingOrder(reviewed);
    QStringList names;
    for (const WorkItem& item : items)
        names.append(item.displayName());
    if (!beginCleanup(CleanupProgress::Operation::clearing, names))
        return;
    const CancelToken token;
    m_deleteTask = token;
    m_cleanupRun = SharedTask<void>(performDelete(this, items, token));
    runDetached(m_cleanupRun->result(), "clearing rows");
}

QCoro::Task<void> BranchesStore::performDelete(QPointer<BranchesStore> self, QList<WorkItem> items,
                                               CancelToken token) {
    if (!self || !co_await self->windDownScan())
        co_return;
    const std::shared_ptr<BranchesScanner> scanner = self->m_scanner;
    BranchesScanner::Publish publish = [self, items](BranchesSnapshot snapshot) -> QCoro::Task<void> {
        if (self)
            self->applyWhileDeleting(std::move(snapshot), items);
        co_return;
    };
    const BranchesScanner::Clearing clearing =
        co_await scanner->deleteItems(items, std::move(publish), token);
    if (!self)
        co_return;
    ResultMessage result = message(clearing.outcomes);
    result.freedBytes = freedBytes(items, clearing.outcomes);
    QStringList lines;
    if (!result.text.isEmpty())
        lines.append(result.text);
    // Said with the run's outcome: the next start completes those records.
    if (clearing.logProblem) {
        lines.append(*clearing.logProblem);
        result.isProblem = true;
    }
    const qsizetype left = items.size() - clearing.outcomes.size();
    if (left > 0) {
        lines.append(
            QStringLiteral("Stopped. ") + QString::number(left) +
            (left == 1 ? QStringLiteral(" left as it was.") : QStringLiteral(" left as they were.")));
        result.id = QUuid::createUuid();
    }
    result.text = lines.join(u'\n');
    self->setResultMessage(std::move(result));
    self->readDiskSpace();
    const bool movedFolders =
        std::any_of(clearing.outcomes.cbegin(), clearing.outcomes.cend(), [](const DeletionOutcome& outcome) {
            return outcome.record() && outcome.record()->worktreePath;
        });
    if (movedFolders)
        runDetached(
            readDiskSpaceAfter(self, scanner->removalsDone(), scanner, items, self->m_resultMessage->id),
            "reading disk space after removals");
    self->finishCleanup();
}

QCoro::Task<void> BranchesStore::readDiskSpaceAfter(QPointer<BranchesStore> self, QCoro::Task<void> removals,
                                                    std::weak_ptr<BranchesScanner> scanner,
                                                    QList<WorkItem> items, QUuid resultID) {
    // The task holds the scanner's state, not the scanner: the store going still stops them.
    co_await std::move(removals);
    if (!self)
        co_return;
    if (const std::shared_ptr<BranchesScanner> owner = scanner.lock()) {
        const QList<BranchesScanner::LeftBehind> left = owner->takeLeftBehind();
        if (!left.isEmpty() && self->m_resultMessage && self->m_resultMessage->id == resultID)
            self->setResultMessage(withLeftovers(*self->m_resultMessage, items, left));
    }
    self->readDiskSpace();
}

BranchesStore::ResultMessage
BranchesStore::withLeftovers(ResultMessage result, const QList<WorkItem>& items,
                             const QList<BranchesScanner::LeftBehind>& leftBehind) {
    QStringList lines = result.text.split(u'\n', Qt::SkipEmptyParts);
    for (const BranchesScanner::LeftBehind& left : leftBehind) {
        const auto item = std::find_if(items.cbegin(), items.cend(), [&](const WorkItem& row) {
            return row.worktreePath && *row.worktreePath == left.worktreePath;
        });
        if (item == items.cend())
            continue;
        // Counted as freed when the row was cleared; only what the deletion removed was.
        if (item->size)
            result.freedBytes =
                std::max<qint64>(0, result.freedBytes - std::max<qint64>(0, item->size->totalBytes));
        result.freedBytes = saturatingAdd(result.freedBytes, std::max<qint64>(0, left.freedBytes));
        lines.append(QStringLiteral("Some files of %1 couldn't be deleted. They are in %2.")
                         .arg(item->displayName(), left.path));
        result.leftovers.append(left.path);
        result.isProblem = true;
    }
    result.text = lines.join(u'\n');
    return result;
}

void BranchesStore::applyWhileDeleting(BranchesSnapshot snapshot, const QList<WorkItem>& items) {
    const BranchesActivity activity = snapshot.activity;
    setSnapshot(std::move(snapshot));
    if (activity.kind() != BranchesActivity::Kind::clearing || !m_cleanupProgress)
        return;
    CleanupProgress progress = *m_cleanupProgress;
    progress.completed = activity.done();
    progress.total = activity.total();
    if (activity.done() >= 0 && activity.done() < items.size())
        progress.currentName = items[activity.done()].displayName();
    else
        progress.currentName.reset();
    setCleanupProgress(progress);
}

void BranchesStore::stopDeleting() {
    if (!m_cleanupProgress || m_cleanupProgress->operation == CleanupProgress::Operation::restoring ||
        !m_deleteTask)
        return;
    CleanupProgress progress = *m_cleanupProgress;
    progress.isStopping = true;
    setCleanupProgress(progress);
    m_deleteTask->cancel();
}

QCoro::Task<void> BranchesStore::finishRunForQuit() {
    const QPointer<BranchesStore> self(this);
    stopDeleting();
    // The ends of rows that went are written before anything waits: the quit may end the run.
    const std::shared_ptr<BranchesScanner> scanner = m_scanner;
    co_await scanner->writeLogForQuit();
    if (!self || !m_isDeleting || !m_cleanupRun)
        co_return;
    const SharedTask<void> run = *m_cleanupRun;
    try {
        co_await run.result();
    } catch (...) {
        // Said by the run itself.
    }
}

QCoro::Task<void> BranchesStore::undo(QList<DeletionRecord> records) {
    if (records.isEmpty())
        co_return;
    startUndo(std::move(records));
    // Refused while a clearing runs.
    if (m_restoring.isEmpty() || !m_cleanupRun)
        co_return;
    const SharedTask<void> run = *m_cleanupRun;
    co_await run.result();
}

void BranchesStore::startUndo(QList<DeletionRecord> records) {
    if (records.isEmpty())
        return;
    // Pressed while a restore runs, whatever it is doing: it goes on with these too, and reads
    // the repositories once.
    if (!m_restoring.isEmpty()) {
        for (const DeletionRecord& record : std::as_const(records))
            if (std::none_of(m_restoring.cbegin(), m_restoring.cend(),
                             [&record](const DeletionRecord& asked) { return asked.id == record.id; }))
                m_restoring.append(record);
        if (m_cleanupProgress) {
            CleanupProgress progress = *m_cleanupProgress;
            progress.total = int(m_restoring.size());
            setCleanupProgress(progress);
        }
        return;
    }
    // Refused while a clearing runs: the run quitting waits for is not replaced.
    if (m_isDeleting)
        return;
    m_cleanupRun = SharedTask<void>(restore(std::move(records)));
    runDetached(m_cleanupRun->result(), "restoring cleared rows");
}

QCoro::Task<void> BranchesStore::restore(QList<DeletionRecord> records) {
    QStringList names;
    for (const DeletionRecord& record : records)
        names.append(record.displayName);
    // The run's list stands from its start: records pressed while the scan it cancels winds down
    // join it.
    m_restoring = std::move(records);
    if (!beginCleanup(CleanupProgress::Operation::restoring, names)) {
        m_restoring.clear();
        co_return;
    }
    const QPointer<BranchesStore> self(this);
    auto over = qScopeGuard([self] {
        if (self)
            self->m_restoring.clear();
    });
    if (!co_await windDownScan())
        co_return;
    const std::shared_ptr<BranchesScanner> scanner = m_scanner;
    QStringList failures;
    QList<DeletionRecord> stillUndoable;
    // Records asked for meanwhile join the list.
    for (qsizetype i = 0; i < m_restoring.size(); ++i) {
        const DeletionRecord record = m_restoring[i];
        if (m_cleanupProgress) {
            CleanupProgress progress = *m_cleanupProgress;
            progress.currentName = record.displayName;
            setCleanupProgress(progress);
        }
        // The next one's claim writes this one's end.
        const RestoreOutcome outcome = co_await scanner->undo(record, i + 1 < m_restoring.size());
        if (!self)
            co_return;
        // A record the log lost meanwhile (restored in another window) is offered no more either.
        if (outcome.isDone() || outcome.kind() == RestoreOutcome::Kind::gone) {
            BranchesSnapshot snapshot = m_snapshot;
            snapshot.deletions.removeIf([&](const DeletionRecord& kept) { return kept.id == record.id; });
            setSnapshot(std::move(snapshot));
        } else {
            stillUndoable.append(record);
        }
        // A partial restore is said, but its record is done: what it names is back.
        if (outcome.kind() != RestoreOutcome::Kind::restored)
            failures.append(record.displayName + QStringLiteral(": ") + outcome.sentence());
        m_needsRepositoryReadAfterRestore = true;
        if (m_cleanupProgress) {
            CleanupProgress progress = *m_cleanupProgress;
            progress.completed = int(i + 1);
            setCleanupProgress(progress);
        }
    }
    // Every record of the run has its outcome: a press from here on starts the next run.
    m_restoring.clear();
    over.dismiss();
    ResultMessage result;
    result.id = QUuid::createUuid();
    if (failures.isEmpty()) {
        result.text = QStringLiteral("Restored. Caches and ignored files don't come back.");
    } else {
        result.text = failures.join(u'\n');
        result.isProblem = true;
        result.undoable = stillUndoable;
    }
    setResultMessage(std::move(result));
    readDiskSpace();
    finishCleanup();
}

void BranchesStore::finishCleanup() {
    m_deleteTask.reset();
    setCleanupProgress(std::nullopt);
    setDeleting(false);
    if (m_isVisible) {
        // Opened afresh: the relink loop, a scan (reading what a restore brought back), disk
        // space, and tool storage when the run cut its measurement short.
        m_isVisible = false;
        stopRelinkLoop();
        windowOpened();
        return;
    }
    runDetached(saveAndStop(m_scanner), "saving the branches cache");
}

BranchesStore::ResultMessage BranchesStore::message(const QList<DeletionOutcome>& outcomes) {
    QList<DeletionRecord> deleted;
    QStringList problems;
    for (const DeletionOutcome& outcome : outcomes) {
        switch (outcome.kind()) {
        case DeletionOutcome::Kind::deleted:
            if (outcome.record())
                deleted.append(*outcome.record());
            break;
        case DeletionOutcome::Kind::refused:
            problems.append(outcome.name() + QStringLiteral(" wasn't deleted. ") + outcome.reason());
            break;
        case DeletionOutcome::Kind::failed:
            problems.append(outcome.name() + QStringLiteral(": ") + outcome.reason());
            // The worktree went before a later step failed.
            if (outcome.record())
                deleted.append(*outcome.record());
            break;
        }
    }
    QStringList lines;
    if (deleted.size() == 1)
        lines.append(QStringLiteral("Deleted ") + deleted.first().displayName + u'.');
    else if (deleted.size() > 1)
        lines.append(QStringLiteral("Deleted ") + QString::number(deleted.size()) +
                     QStringLiteral(" items."));
    lines += problems;
    for (const DeletionRecord& record : std::as_const(deleted))
        if (record.worktreePath && !record.worktreeFilesNotKept.isEmpty())
            lines.append(record.displayName + QStringLiteral(": ") +
                         WorktreeOwnFiles::notBroughtBack(record.worktreeFilesNotKept));

    ResultMessage result;
    result.id = QUuid::createUuid();
    result.text = lines.join(u'\n');
    result.isProblem = !problems.isEmpty();
    for (const DeletionRecord& record : std::as_const(deleted))
        if (record.tip && (record.branchWasDeleted || record.worktreePath))
            result.undoable.append(record);
    result.deletedCount = int(deleted.size());
    return result;
}

qint64 BranchesStore::freedBytes(const QList<WorkItem>& items, const QList<DeletionOutcome>& outcomes) {
    qint64 total = 0;
    const qsizetype pairs = std::min(items.size(), outcomes.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        const std::optional<DeletionRecord>& record = outcomes[i].record();
        if (record && record->worktreePath && items[i].size)
            total = saturatingAdd(total, std::max<qint64>(0, items[i].size->totalBytes));
    }
    return total;
}

QString BranchesStore::evidenceKey(const WorkItem& item) {
    return QStringList{item.id, item.tip.value_or(QString()), countText(item.facts.commitsAtRisk),
                       countText(item.facts.changedFiles), countText(item.facts.untrackedFiles)}
        .join(u'|');
}

void BranchesStore::setSnapshot(BranchesSnapshot snapshot) {
    std::optional<QList<qsizetype>> changed = rowsChangedIn(m_snapshot, snapshot, comparedRows);
    if (changed ? changed->isEmpty() && withoutRows(snapshot) == withoutRows(m_snapshot)
                : snapshot == m_snapshot)
        return;
    // The same rows stay the same list, which those who read it compare at once.
    if (changed && changed->isEmpty())
        snapshot.items = m_snapshot.items;
    m_snapshot = std::move(snapshot);
    m_changedRows = std::move(changed);
    emit snapshotChanged();
}

void BranchesStore::applyLinks(const QList<BranchesScanner::RowLinks>& changed) {
    QList<std::pair<qsizetype, const BranchesScanner::RowLinks*>> places;
    const WorkRows& items = m_snapshot.items;
    for (const BranchesScanner::RowLinks& links : changed) {
        // The rows stand in id order; one the snapshot doesn't hold comes with the next scan's.
        const qsizetype at = std::lower_bound(items.begin(), items.end(), links.id,
                                              [](const WorkItem& row, const QString& id) {
                                                  return BranchesScanner::itemOrder(row.id, id);
                                              }) -
                             items.begin();
        if (at < items.size() && items[at].id == links.id && !links.heldBy(items[at]))
            places.append({at, &links});
    }
    if (places.isEmpty())
        return;
    std::sort(places.begin(), places.end());
    QList<qsizetype> rows;
    for (const auto& [place, links] : std::as_const(places)) {
        // A row of its own: the page's lanes still hold the one shown.
        links->applyTo(m_snapshot.items.edit(place));
        rows.append(place);
    }
    m_changedRows = std::move(rows);
    emit snapshotChanged();
}

void BranchesStore::setToolStorage(QList<ToolStorageEntry> entries) {
    if (entries == m_toolStorage)
        return;
    m_toolStorage = std::move(entries);
    emit toolStorageChanged();
}

void BranchesStore::setMeasuringToolStorage(bool measuring) {
    if (measuring == m_isMeasuringToolStorage)
        return;
    m_isMeasuringToolStorage = measuring;
    emit isMeasuringToolStorageChanged();
}

void BranchesStore::setHasMeasuredToolStorage(bool measured) {
    if (measured == m_hasMeasuredToolStorage)
        return;
    m_hasMeasuredToolStorage = measured;
    emit hasMeasuredToolStorageChanged();
}

void BranchesStore::setDeleting(bool deleting) {
    if (deleting == m_isDeleting)
        return;
    m_isDeleting = deleting;
    emit isDeletingChanged();
}

void BranchesStore::setCleanupProgress(std::optional<CleanupProgress> progress) {
    if (progress == m_cleanupProgress)
        return;
    m_cleanupProgress = std::move(progress);
    emit cleanupProgressChanged();
}

void BranchesStore::setResultMessage(std::optional<ResultMessage> message) {
    if (message == m_resultMessage)
        return;
    m_resultMessage = std::move(message);
    emit resultMessageChanged();
}

} // namespace tallix
