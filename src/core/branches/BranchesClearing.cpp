// The scanner's side of a clearing: what the run (ClearingRun) reads of the scanner and changes
// there, the log's records begun, and the folders moved aside deleted in the background.
#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/branches/BranchesScannerState.h"
#include "core/branches/ClearingRun.h"
#include "core/branches/DeletionLog.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/reading/RepositoryReader.h"

#include <QCoreApplication>

#include <algorithm>

namespace tallix {

namespace {

QList<DeletionOutcome> refusedAll(const QList<WorkItem>& items, const QString& reason) {
    QList<DeletionOutcome> outcomes;
    outcomes.reserve(items.size());
    for (const WorkItem& item : items)
        outcomes.append(DeletionOutcome::refused(item.displayName(), reason));
    return outcomes;
}

// The scanner as a clearing run sees it: what the run reads of it and all it changes there.
class RunsScanner final : public ClearingRun::Scanner {
  public:
    RunsScanner(std::shared_ptr<BranchesScanner::State> state, BranchesScanner::Publish publish)
        : m_state(std::move(state)), m_publish(std::move(publish)) {}

    const BranchesScanner::Environment& environment() const override { return m_state->environment; }
    std::optional<LocatedRepository> located(const QString& repository) const override {
        const auto known = m_state->snapshots.constFind(repository);
        return known == m_state->snapshots.cend() ? std::nullopt : std::optional(known->located);
    }
    std::optional<BranchesCacheFile::Repository> scanned(const QString& repository) const override {
        const auto record = m_state->cache.repositories.constFind(repository);
        return record == m_state->cache.repositories.cend() ? std::nullopt : std::optional(*record);
    }
    SessionLogIndex sessions() const override { return m_state->cache.sessions; }
    bool isBeingRestored(const WorkItem& row) const override {
        return BranchesScanner::State::isBeingRestored(m_state->restoring, row);
    }
    RepositoryReader::LookAside looksAt(QString path, CancelToken token) override {
        return m_state->looksAt(std::move(path), std::move(token));
    }
    QCoro::Task<void> askDisks(QList<WorkItem> rows, CancelToken token) override {
        return m_state->askUnansweredDisks(std::move(rows), std::move(token));
    }
    QCoro::Task<void> progressed(int done, int of) override {
        m_state->activity = BranchesActivity::clearing(done, of);
        return m_state->publishNow(m_publish);
    }
    void forgetTip(const QString& repository, const QString& tip) override {
        const auto record = m_state->cache.repositories.find(repository);
        if (record != m_state->cache.repositories.end())
            record->tips.remove(tip);
    }
    void forgetSize(const QString& folder) override { m_state->cache.sizes.remove(folder); }
    QCoro::Task<std::optional<QString>> beginRecords(QList<DeletionRecord> records, bool again) override {
        return m_state->beginRecords(std::move(records), again);
    }
    QCoro::Task<quint64> beginRecordsLater(QList<DeletionRecord> records) override {
        return m_state->beginRecordsLater(std::move(records));
    }
    QCoro::Task<std::optional<QString>> written(quint64 change) override { return m_state->written(change); }
    bool onDisk(quint64 change) const override { return m_state->onDisk(change); }
    void changeLogLater(QList<DeletionLog::Change> changes) override {
        m_state->changeLogLater(std::move(changes));
    }
    void recordsEnded(const QList<QUuid>& ids) override {
        for (const QUuid& id : ids)
            BranchesScanner::State::recordsInFlight().remove(id);
    }
    std::optional<DeletionRecord> logged(const QUuid& id) const override {
        const QList<DeletionRecord>& log = m_state->deletions;
        const auto kept = std::find_if(log.cbegin(), log.cend(),
                                       [&id](const DeletionRecord& record) { return record.id == id; });
        return kept == log.cend() ? std::nullopt : std::optional(*kept);
    }
    void cleared(const QString& rowID) override {
        m_state->rows.erase(rowID);
        m_state->linkIndex.reset();
    }
    void removeInBackground(const FolderRemoval::MovedFolder& folder, const PendingRemovals& pending,
                            const QString& original) override {
        m_state->removeInBackground(folder, pending, original);
    }

  private:
    const std::shared_ptr<BranchesScanner::State> m_state;
    const BranchesScanner::Publish m_publish;
};

} // namespace

QCoro::Task<BranchesScanner::Clearing>
BranchesScanner::State::deleteItems(QList<WorkItem> items, Publish publish, CancelToken callerToken) {
    const std::shared_ptr<State> self = shared_from_this();
    Clearing result;
    if (!environment.git) {
        result.outcomes = refusedAll(items, gitMissing);
        co_return result;
    }
    const GitClient git = *environment.git;
    const CancelToken token = callerToken.child();
    const Registration registration(this, token);
    // Only the scanner going away stops a row once its first change is made; a stop (token) ends
    // the checks before it, and the batch's read.
    const CancelToken rowToken;
    const Registration rowRegistration(this, rowToken);

    co_await loadPersistedState();
    // A log that cannot be read is set aside before anything is cleared, or nothing is.
    if ((co_await changeLog({})).unreadableStays) {
        result.outcomes = refusedAll(items, cannotKeepRecord);
        co_return result;
    }
    const SessionLogIndexer indexer{environment.home, environment.cursorDatabase};
    cache.sessions =
        co_await runOnPool([index = environment.indexSessions, indexer, previous = cache.sessions] {
            return index ? index(indexer, previous) : SessionLogIndex();
        });

    const PendingRemovals pending(environment.pendingRemovalsFile.value_or(PendingRemovals::defaultFile()),
                                  environment.clock);
    const MovedAside movedAside = co_await runOnPool([pending] { return notedWorktrees(pending); });
    ClearingRun::Cleared run =
        co_await ClearingRun::clear(std::make_shared<RunsScanner>(self, publish), git, std::move(items),
                                    movedAside, pending, token, rowToken);
    result.outcomes = std::move(run.outcomes);
    const QList<QUuid>& finishing = run.unwritten;
    activity = BranchesActivity::idle();
    // The log once more: a write that failed earlier in the run is made good here. Said only
    // when something was cleared, whose record under way the next start then completes.
    const LogWrite last = co_await changeLog({}, true);
    for (const QUuid& id : std::as_const(finishing))
        recordsInFlight().remove(id);
    const bool cleared =
        std::any_of(result.outcomes.cbegin(), result.outcomes.cend(),
                    [](const DeletionOutcome& outcome) { return outcome.record().has_value(); });
    if (last.failure && cleared)
        result.logProblem =
            cannotSaveRecord + u' ' + WorkDeleter::sentence(*last.failure) + u' ' + completedLater;
    co_await publishNow(publish);
    co_return result;
}

qsizetype BranchesScanner::nextBatchRows(qsizetype rows, std::chrono::nanoseconds took,
                                         std::chrono::nanoseconds fixedCost) {
    rows = std::max<qsizetype>(1, rows);
    const double perRow = std::max(1.0, double((took - fixedCost).count())) / double(rows);
    const double room = double(std::max<std::chrono::nanoseconds>(batchBound - fixedCost, fixedCost).count());
    const double served = double(readShare) * double(fixedCost.count());
    const double wanted = std::max(room, served);
    const qsizetype fits = wanted > perRow ? qsizetype(std::min(wanted / perRow, 1e9)) : 1;
    return std::clamp(fits, std::max<qsizetype>(1, rows / 2), std::min(rows * 4, maximumBatchRows));
}

QCoro::Task<bool> BranchesScanner::State::lookAside(QString path, std::function<void()> work,
                                                    CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    const CancelToken looking = token.child();
    const std::unique_ptr<ClockTimer> bound =
        environment.clock->startTimer(gitAnswerBound, false, nullptr, [looking] { looking.cancel(); });
    const bool answered = (co_await runAside(path, std::move(work), looking)).has_value();
    if (!answered && !token.isCancelled() && !Aside::hangs(path))
        co_await diskAnswers(path, environment.clock, token);
    co_return answered;
}

RepositoryReader::LookAside BranchesScanner::State::looksAt(QString path, CancelToken token) {
    return [self = shared_from_this(), path, token](std::function<void()> work) {
        return self->lookAside(path, std::move(work), token);
    };
}

QCoro::Task<void> BranchesScanner::State::askUnansweredDisks(QList<WorkItem> rows, CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    QSet<QString> disks;
    QList<SharedTask<bool>> asking;
    for (const WorkItem& row : rows) {
        if (!row.facts.diskUnanswered || !row.worktreePath || Aside::hangs(*row.worktreePath))
            continue;
        if (const QString disk = Aside::diskOf(*row.worktreePath); !disks.contains(disk)) {
            disks.insert(disk);
            asking.append(SharedTask<bool>(diskAnswers(*row.worktreePath, environment.clock, token)));
        }
    }
    for (const SharedTask<bool>& question : std::as_const(asking))
        co_await question.result();
}

QList<WorkItem> BranchesScanner::clearingOrder(QList<WorkItem> items) {
    // What frees space first: folders, the largest first, then rows of a branch alone.
    const auto bytes = [](const WorkItem& item) {
        return item.size ? std::max<qint64>(0, item.size->totalBytes) : qint64(0);
    };
    QList<qsizetype> folders, rest;
    for (qsizetype i = 0; i < items.size(); ++i)
        (items[i].worktreePath && items[i].facts.folderExists ? folders : rest).append(i);
    std::sort(folders.begin(), folders.end(), [&](qsizetype a, qsizetype b) {
        const qint64 aBytes = bytes(items[a]), bBytes = bytes(items[b]);
        return aBytes != bBytes ? aBytes > bBytes : a < b;
    });
    QList<WorkItem> ordered;
    ordered.reserve(items.size());
    for (const qsizetype i : std::as_const(folders))
        ordered.append(std::move(items[i]));
    for (const qsizetype i : std::as_const(rest))
        ordered.append(std::move(items[i]));
    return ordered;
}

QCoro::Task<std::optional<QString>> BranchesScanner::State::beginRecords(QList<DeletionRecord> records,
                                                                         bool again) {
    const std::shared_ptr<State> self = shared_from_this();
    QList<QUuid> ids;
    for (const DeletionRecord& record : std::as_const(records)) {
        ids.append(record.id);
        recordsInFlight().insert(record.id);
    }
    const std::optional<QUuid> mark = co_await runOnPool([self] { return self->ownMark(); });
    QList<DeletionLog::Change> changes;
    changes.reserve(records.size());
    for (DeletionRecord& record : records) {
        record.heldBy = mark;
        changes.append(again ? DeletionLog::Change::finished(std::move(record))
                             : DeletionLog::Change::begun(std::move(record)));
    }
    const LogWrite write = co_await changeLog(std::move(changes), false, true);
    if (write.failure) {
        if (!again)
            for (const QUuid& id : std::as_const(ids))
                recordsInFlight().remove(id);
        co_return write.failure;
    }
    co_return std::nullopt;
}

QCoro::Task<quint64> BranchesScanner::State::beginRecordsLater(QList<DeletionRecord> records) {
    const std::shared_ptr<State> self = shared_from_this();
    const std::optional<QUuid> mark = co_await runOnPool([self] { return self->ownMark(); });
    QList<DeletionLog::Change> changes;
    changes.reserve(records.size());
    for (DeletionRecord& record : records) {
        record.heldBy = mark;
        changes.append(DeletionLog::Change::finished(std::move(record)));
    }
    changeLogLater(std::move(changes));
    co_return logChanges;
}

void BranchesScanner::State::removeInBackground(const FolderRemoval::MovedFolder& folder,
                                                const PendingRemovals& pending, const QString& original) {
    auto remove = [](std::shared_ptr<State> self, FolderRemoval::MovedFolder folder, PendingRemovals pending,
                     QString original) -> QCoro::Task<void> {
        // Aside: the folder's disk may stop answering, which then holds no pool thread.
        const UntilCancelled<std::pair<bool, qint64>> removal =
            co_await runAside(folder.path, [folder, pending, stop = self->removalsStop] {
                qint64 freed = 0;
                const bool gone = FolderRemoval::deleteTree(
                    folder.path, folder.inode, [&stop] { return stop->load(); }, &freed);
                if (gone)
                    pending.remove(folder.path);
                // From here on a folder that stayed is listed by the next scan.
                pending.release(folder.path);
                return std::pair{gone, freed};
            });
        // Its disk found hung before it began: still noted, for a later run.
        if (!removal) {
            pending.release(folder.path);
            co_return;
        }
        // Cut short by a quit is not a failure: the next start goes on with it.
        if (!removal->first && !self->removalsStop->load())
            self->leftBehind.append(LeftBehind{original, folder.path, removal->second});
    };
    // A quit does not wait for a big folder: it stops between two entries, and the next
    // start finishes what is left. (A run under way at quit keeps the scanner alive.)
    if (!removalsStopAtQuit && QCoreApplication::instance()) {
        removalsStopAtQuit = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         QCoreApplication::instance(), [stop = removalsStop] { stop->store(true); });
    }
    // Those that ended are dropped here, so the list holds what still runs and little more.
    removals.removeIf([](const SharedTask<void>& removal) { return removal.isFinished(); });
    removals.append(SharedTask<void>(remove(shared_from_this(), folder, pending, original)));
}

QCoro::Task<void> BranchesScanner::State::removalsDone() {
    const std::shared_ptr<State> self = shared_from_this();
    // Removals handed over meanwhile are waited for too.
    while (!removals.isEmpty()) {
        const SharedTask<void> next = removals.first();
        co_await next.result();
        removals.removeOne(next);
    }
}

} // namespace tallix
