// The scanner's clearing: the rows taken in batches, each batch read again and its rows checked
// against that read right before they go.
#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/branches/BranchesRecheck.h"
#include "core/branches/BranchesScannerState.h"
#include "core/branches/DeletionLog.h"
#include "core/branches/TipCheck.h"
#include "core/git/ChangeSinceReview.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/RepositoryReader.h"

#include <QCoreApplication>

#include <algorithm>

namespace tallix {

namespace {

using Recheck = BranchesScanner::State::Recheck;

// The outcome with its worktree's own files as the log keeps them: those left out for room are
// named wherever the result is said.
DeletionOutcome asLogged(const DeletionOutcome& outcome, const QList<DeletionRecord>& log) {
    DeletionRecord record = *outcome.record();
    const auto kept = std::find_if(log.cbegin(), log.cend(),
                                   [&record](const DeletionRecord& other) { return other.id == record.id; });
    if (kept == log.cend())
        return outcome;
    record.worktreeFiles = kept->worktreeFiles;
    record.worktreeFilesNotKept = kept->worktreeFilesNotKept;
    return outcome.kind() == DeletionOutcome::Kind::deleted
               ? DeletionOutcome::deleted(std::move(record))
               : DeletionOutcome::failed(outcome.name(), outcome.reason(), std::move(record));
}

// A worktree row's record begun (State::beginRecord) once its branch read at its turn came back
// unchanged; else that branch's refusal, kept in moved, and nothing begun. goesOn: called once the
// record is begun, the row's first change to follow.
QCoro::Task<std::optional<QString>>
beginAtItsTurn(std::shared_ptr<BranchesScanner::State> self, DeletionRecord record,
               std::shared_ptr<std::optional<QUuid>> begun, SharedTask<std::optional<QString>> branchNow,
               std::shared_ptr<std::optional<QString>> moved, std::function<void()> goesOn) {
    const bool first = !*begun;
    if (first) {
        *moved = co_await branchNow.result();
        if (*moved)
            co_return std::optional<QString>(*moved);
    }
    const std::optional<QString> failure = co_await self->beginRecord(std::move(record), begun);
    if (first && *begun)
        goesOn();
    co_return failure;
}

QList<DeletionOutcome> refusedAll(const QList<WorkItem>& items, const QString& reason) {
    QList<DeletionOutcome> outcomes;
    outcomes.reserve(items.size());
    for (const WorkItem& item : items)
        outcomes.append(DeletionOutcome::refused(item.displayName(), reason));
    return outcomes;
}

// The merge evidence and own commits of a batch's tips in the repository, into its read
// (Recheck::Fresh::tips): as the scan's cache holds them where it does, as the scan takes them
// (so the board and the clearing judge a tip alike), else as an earlier batch of the run found
// them, else found now. state: held by the caller.
QCoro::Task<void> tipFactsOf(BranchesScanner::State& state, QString repository, QStringList tips,
                             GitClient git, Recheck& recheck, Recheck::Fresh& fresh, CancelToken token) {
    Recheck::Base& known = recheck.bases[repository + u'\n' + fresh.base];
    const auto record = state.cache.repositories.constFind(repository);
    // What the scan found holds as the scan takes it: evidence stays true, facts without it hold
    // only for the base they were computed on. So does what an earlier batch found.
    QStringList left;
    for (const QString& tip : std::as_const(tips)) {
        if (const auto found = known.tips.constFind(tip); found != known.tips.cend()) {
            fresh.tips.insert(tip, *found);
            continue;
        }
        if (record != state.cache.repositories.cend()) {
            const auto facts = record->tips.constFind(tip);
            if (facts != record->tips.cend() && (facts->merge || facts->baseCommit == fresh.base)) {
                fresh.tips.insert(tip, *facts);
                continue;
            }
        }
        left.append(tip);
    }
    if (left.isEmpty())
        co_return;
    if (!known.read) {
        known.read = true;
        const std::optional<MainBranchIndex> previous =
            record == state.cache.repositories.cend() ? std::nullopt : record->index;
        if (state.environment.updateIndex)
            known.index =
                (co_await state.environment.updateIndex(git, repository, fresh.base, previous, token)).index;
        if (known.index && !token.isCancelled())
            known.line = co_await TipCheck::firstParentLine(git, repository, fresh.base, token,
                                                            MergeDetector::historyLimit);
        // Cut short by a stop: asked again should the run go on.
        if (token.isCancelled()) {
            known = {};
            co_return;
        }
    }
    if (!known.index || !known.line)
        co_return;
    // As the scan finds them: one walk and one patch-id run for the batch, the tips it can't
    // settle one by one.
    const TipCheck::Batch found =
        co_await TipCheck::many(git, repository, left, fresh.base, *known.index, *known.line, token);
    QHash<QString, TipFacts> facts = found.facts;
    QList<std::pair<QString, std::optional<qint64>>> unsettled;
    for (auto it = found.unsettled.cbegin(); it != found.unsettled.cend(); ++it)
        unsettled.append({it.key(), it.value()});
    for (const QString& tip : found.uncounted)
        unsettled.append({tip, std::nullopt});
    for (const auto& [tip, own] : unsettled) {
        if (token.isCancelled())
            co_return;
        if (const std::optional<TipFacts> one = co_await TipCheck::one(git, repository, tip, fresh.base,
                                                                       *known.index, *known.line, own, token))
            facts.insert(tip, *one);
    }
    // A walk cut short by a stop may have settled less: nothing of it is kept.
    if (token.isCancelled())
        co_return;
    for (auto it = facts.cbegin(); it != facts.cend(); ++it) {
        fresh.tips.insert(it.key(), it.value());
        known.tips.insert(it.key(), it.value());
    }
}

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
    Recheck recheck;
    recheck.clearing = QUuid::createUuid();
    // A batch holds as many rows as fit the bound beside what it costs whatever its size (the
    // repositories' read, the records' write): the read is shared by as many rows as that allows,
    // and is never older than about that bound at a row's turn.
    qsizetype batchRows = 4;
    qsizetype next = 0;
    QList<QUuid> finishing; // records whose end the next write carries
    // The read begun during the last batch, of the rows from next on, and how many; every read
    // holds recheck, so each is waited for before the run ends.
    SharedTask<BatchRead> followingRead;
    qsizetype followingRows = 0;
    QList<SharedTask<BatchRead>> reads;
    while (next < items.size() && !token.isCancelled()) {
        activity = BranchesActivity::clearing(int(result.outcomes.size()), int(items.size()));
        co_await publishNow(publish);
        const QList<WorkItem> batch = items.mid(next, batchRows);
        next += batch.size();
        const SharedTask<BatchRead> read = followingRead.isValid() && followingRows >= batch.size()
                                               ? followingRead
                                               : SharedTask<BatchRead>();
        // As many rows as the next batch may hold.
        const QList<WorkItem> following = items.mid(next, std::min(batch.size() * 4, maximumBatchRows));
        const auto started = std::chrono::steady_clock::now();
        Batch cleared =
            co_await clearBatch(batch, git, recheck, movedAside, pending, rowToken, token, read, following);
        followingRead = cleared.followingRead;
        followingRows = following.size();
        // What ended holds a whole read: let go of.
        reads.removeIf([](const SharedTask<BatchRead>& begun) { return begun.isFinished(); });
        if (followingRead.isValid())
            reads.append(followingRead);
        const auto took = std::chrono::steady_clock::now() - started;
        result.outcomes.append(std::move(cleared.outcomes));
        // Written with this batch's records, or still unsaved and sent with the next write.
        for (const QUuid& id : std::as_const(finishing))
            recordsInFlight().remove(id);
        finishing = std::move(cleared.finishing);
        batchRows = nextBatchRows(batch.size(), took, cleared.fixedCost);
    }
    for (const SharedTask<BatchRead>& begun : std::as_const(reads))
        co_await begun.result();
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
    const qsizetype fits = room > perRow ? qsizetype(std::min(room / perRow, 1e9)) : 1;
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

QCoro::Task<void> BranchesScanner::State::askUnansweredDisks(const QList<WorkItem>& rows, CancelToken token) {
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

QCoro::Task<BranchesScanner::State::BatchRead>
BranchesScanner::State::readBatch(QList<WorkItem> batch, GitClient git, Recheck& recheck, CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    BatchRead reading;
    reading.processes =
        co_await runOnPool([read = environment.processes]() -> std::optional<QList<WorkProcess>> {
            return read ? read() : std::nullopt;
        });
    const RepositoryLocator locator(environment.home,
                                    environment.addedFolders ? environment.addedFolders() : QStringList(),
                                    environment.protectedFolders);
    for (const WorkItem& reviewed : batch) {
        const QString repository = reviewed.repositoryID;
        const auto known = snapshots.constFind(repository);
        if (reading.fresh.contains(repository) || known == snapshots.cend())
            continue;
        Recheck::Fresh fresh;
        // Tallix's own looks, each bounded as a scan's: a disk that gives no answer refuses the rows.
        fresh.snapshot = co_await RepositoryReader::read(
            git, known->located, token, looksAt(repository, token), RepositoryReader::Reading::forClearing);
        if (token.isCancelled())
            co_return reading;
        if (fresh.snapshot.diskUnanswered) {
            fresh.unread = fresh.snapshot.failure;
            reading.fresh.insert(repository, std::move(fresh));
            continue;
        }
        if (fresh.snapshot.failure) {
            // Deleted since the review: the scan would no longer find it either.
            const std::optional<PathState> now =
                co_await lookAt(repository, [repository] { return PathState::of(repository); }, token);
            if (!now) {
                fresh.unread = RepositoryReader::diskUnanswered;
                reading.fresh.insert(repository, std::move(fresh));
                continue;
            }
            if (now->kind == PathKind::missing)
                fresh.gone = ChangeSinceReview::Kind::repositoryGone;
        }
        if (fresh.snapshot.failure || !fresh.snapshot.baseCommit) {
            fresh.unread = cannotReread;
            reading.fresh.insert(repository, std::move(fresh));
            continue;
        }
        const QString base = *fresh.snapshot.baseCommit;
        fresh.base = base;
        // The commits at risk of the tips reviewed, asked while the rest of the read is made: a row
        // whose branch or tip changed since is refused before they are looked up.
        using AtRisk = SharedTask<std::optional<QHash<QString, qint64>>>;
        QStringList branchTips, detachedTips;
        for (const WorkItem& row : batch)
            if (row.repositoryID == repository && row.tip)
                (row.branch ? branchTips : detachedTips).append(*row.tip);
        branchTips.removeDuplicates();
        detachedTips.removeDuplicates();
        AtRisk branchesAtRisk, detachedAtRisk;
        if (!branchTips.isEmpty())
            branchesAtRisk = AtRisk(TipCheck::commitsAtRisk(
                git, repository, branchTips, {QStringLiteral("--remotes"), QStringLiteral("--tags"), base},
                token));
        if (!detachedTips.isEmpty())
            detachedAtRisk = AtRisk(TipCheck::commitsAtRisk(
                git, repository, detachedTips,
                {QStringLiteral("--branches"), QStringLiteral("--tags"), QStringLiteral("--remotes")},
                token));
        // Each folder looked at as a scan looks: a disk that gives no answer within the bound leaves
        // the rows there not checked, and the clearing refuses them.
        {
            const CancelToken looking = token.child();
            const std::unique_ptr<ClockTimer> bound = environment.clock->startTimer(
                gitAnswerBound, false, nullptr, [looking] { looking.cancel(); });
            fresh.rows = (co_await RepositoryReader::rowsOf(fresh.snapshot, locator, looking)).items;
        }
        // Every row of the repository is walked on the pool, never here: at tens of thousands of
        // branches that walk is the batch's largest cost after git's.
        struct Indexed {
            QList<WorkItem> rows;
            QHash<QString, qsizetype> byID;
            Links links;
            QList<WorkItem> unanswered;
        };
        Indexed indexed = co_await runOnPool([rows = std::move(fresh.rows), sessions = cache.sessions,
                                              processes = reading.processes]() mutable {
            Indexed result;
            result.byID.reserve(rows.size());
            for (qsizetype i = 0; i < rows.size(); ++i) {
                result.byID.insert(rows[i].id, i);
                if (rows[i].facts.diskUnanswered)
                    result.unanswered.append(rows[i]);
            }
            if (processes)
                result.links = link(rows, sessions.values(), *processes, commonBranchNames());
            result.rows = std::move(rows);
            return result;
        });
        fresh.rows = std::move(indexed.rows);
        fresh.byID = std::move(indexed.byID);
        fresh.links = std::move(indexed.links);
        co_await askUnansweredDisks(indexed.unanswered, token);

        // The batch's tips, each where its row still stands at the tip reviewed.
        QStringList standing;
        for (const WorkItem& row : batch) {
            const auto at = fresh.byID.constFind(row.id);
            if (row.repositoryID != repository || at == fresh.byID.cend())
                continue;
            const WorkItem& now = fresh.rows[*at];
            if (now.tip && now.tip == row.tip)
                standing.append(*now.tip);
        }
        standing.removeDuplicates();
        co_await tipFactsOf(*this, repository, standing, git, recheck, fresh, token);
        // Waited for whatever comes: a read leaves no git of its own running.
        if (branchesAtRisk.isValid())
            fresh.branchesAtRisk = co_await branchesAtRisk.result();
        if (detachedAtRisk.isValid())
            fresh.detachedAtRisk = co_await detachedAtRisk.result();
        if (token.isCancelled())
            co_return reading;
        reading.fresh.insert(repository, std::move(fresh));
    }
    co_return reading;
}

QCoro::Task<BranchesScanner::State::BatchRead>
BranchesScanner::State::readAhead(QList<WorkItem> rows, GitClient git, Recheck& recheck,
                                  const MovedAside& movedAside, CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    BatchRead read = co_await readBatch(rows, git, recheck, token);
    if (rows.isEmpty() || token.isCancelled())
        co_return read;
    Recheck next;
    next.filters = recheck.filters;
    next.fresh = read.fresh;
    next.processes = read.processes;
    const std::optional<QString> refusal = co_await refusalReason(rows.first(), git, next, movedAside, token);
    read.first = BatchRead::First{rows.first().id, refusal};
    co_return read;
}

QCoro::Task<BranchesScanner::State::Batch>
BranchesScanner::State::clearBatch(QList<WorkItem> batch, GitClient git, Recheck& recheck,
                                   const MovedAside& movedAside, PendingRemovals pending, CancelToken token,
                                   CancelToken stop, SharedTask<BatchRead> begunRead,
                                   QList<WorkItem> following) {
    const std::shared_ptr<State> self = shared_from_this();
    Batch result;
    const auto readFrom = std::chrono::steady_clock::now();
    std::optional<BatchRead::First> first;
    {
        BatchRead made =
            begunRead.isValid() ? co_await begunRead.result() : co_await readBatch(batch, git, recheck, stop);
        if (made.first && !batch.isEmpty() && made.first->rowID == batch.first().id)
            first = made.first;
        recheck.fresh = std::move(made.fresh);
        recheck.processes = std::move(made.processes);
        // Its rows' re-checks hold on to what they find in it.
        recheck.fresh.detach();
    }
    result.fixedCost = std::chrono::steady_clock::now() - readFrom;
    QList<std::optional<DeletionOutcome>> done(batch.size());
    QMap<QString, QList<qsizetype>> branchRows; // rows of a branch alone, by repository
    // The rows from here on stay untouched: a stop came before their checks ended.
    qsizetype stoppedAt = batch.size();
    // The next row's re-check, begun while a worktree row goes: it reads only the batch's read and
    // that row's own folder, which no other row's steps touch, and every check of that row's folder
    // around its move, and its branch, are still made at its turn.
    SharedTask<std::optional<QString>> ahead;
    qsizetype aheadOf = -1;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const WorkItem& item = batch[i];
        if (stop.isCancelled()) {
            stoppedAt = i;
            break;
        }
        const std::optional<QString> reason =
            i == 0 && first ? first->refusal
            : aheadOf == i  ? co_await ahead.result()
                            : co_await refusalReason(item, git, recheck, movedAside, stop);
        // Its checks cut short by the stop say nothing of it.
        if (stop.isCancelled()) {
            stoppedAt = i;
            break;
        }
        if (reason) {
            done[i] = DeletionOutcome::refused(item.displayName(), *reason);
            continue;
        }
        if (!item.worktreePath && item.branch && item.tip) {
            branchRows[item.repositoryID].append(i);
            continue;
        }
        // Once the row is sure to go (its record begun), the next row's re-check is made while it
        // goes, or at the batch's last row the read the next batch rests on and its first row's
        // re-check: of what the rows before change, only what this one does may not show in it. A
        // stop meanwhile cuts those short and leaves this row to its end.
        const std::function<void()> goesOn = [&, i] {
            if (i + 1 < batch.size()) {
                ahead = SharedTask<std::optional<QString>>(
                    refusalReason(batch[i + 1], git, recheck, movedAside, stop));
                aheadOf = i + 1;
            } else if (!following.isEmpty()) {
                result.followingRead =
                    SharedTask<BatchRead>(readAhead(following, git, recheck, movedAside, stop));
            }
        };
        const auto begun = std::make_shared<std::optional<QUuid>>();
        // Git's list of the worktrees as the batch read it, which the row's checks take.
        const auto read = recheck.fresh.constFind(item.repositoryID);
        std::optional<QList<GitWorktreeRecord>> listed;
        if (read != recheck.fresh.cend() && !read->unread)
            listed = read->snapshot.worktrees;
        // Its branch read at its turn, beside the deleter's checks: its first change waits for it,
        // and a branch that moved since the review keeps the row as a refusal does.
        const SharedTask<std::optional<QString>> branchNow(branchAtItsTurn(git, item, stop));
        const auto branchMoved = std::make_shared<std::optional<QString>>();
        DeletionOutcome outcome = co_await WorkDeleter::perform(
            git, item, item.repositoryID, environment.now(), pending,
            [this, pending, original = item.worktreePath.value_or(QString())](
                const FolderRemoval::MovedFolder& folder) { removeInBackground(folder, pending, original); },
            [self, begun, branchNow, branchMoved, goesOn](DeletionRecord record) {
                return beginAtItsTurn(self, std::move(record), begun, branchNow, branchMoved, goesOn);
            },
            recheck.filters, std::move(listed), looksAt(item.worktreePath.value_or(item.repositoryID), token),
            stop, recheck.clearing);
        co_await branchNow.result();
        if (*branchMoved && !*begun)
            outcome = DeletionOutcome::refused(item.displayName(), **branchMoved);
        // Stopped before its first change: untouched, as the rows after it.
        if (stop.isCancelled() && !*begun && !outcome.record() && !outcome.isLeftForNextStart() &&
            outcome.kind() != DeletionOutcome::Kind::deleted) {
            stoppedAt = i;
            break;
        }
        // The record under way gives way to what the row removed, or to nothing: on disk with the
        // next write, as the branch rows' records; should Tallix end first, the next start reads
        // from git what the row removed (WorkDeleter::settle). Its worktree's own files as the
        // log took them.
        if (outcome.record()) {
            outcome = asLogged(outcome, deletions);
            changeLogLater({DeletionLog::Change::finished(*outcome.record())});
        } else if (*begun && !outcome.isLeftForNextStart()) {
            changeLogLater({DeletionLog::Change::dropped(**begun)});
        }
        // One left under way stays in flight: nothing in this process settles it while its move
        // may still be made.
        if (*begun && !outcome.isLeftForNextStart())
            result.finishing.append(**begun);
        if (outcome.kind() == DeletionOutcome::Kind::deleted) {
            rows.erase(item.id);
            linkIndex.reset();
        }
        done[i] = std::move(outcome);
    }
    // It holds the batch's read: waited for, whether its row's turn came or a stop ended the rows.
    if (ahead.isValid())
        co_await ahead.result();
    for (auto group = branchRows.cbegin(); group != branchRows.cend(); ++group) {
        QList<WorkItem> items;
        for (const qsizetype i : group.value())
            items.append(batch[i]);
        const auto saved = std::make_shared<bool>(false);
        const WorkDeleter::BranchesDeletion deletion = co_await WorkDeleter::performBranches(
            git, items, group.key(), environment.now(),
            [self, &result, saved](QList<DeletionRecord> records) -> QCoro::Task<std::optional<QString>> {
                const auto writeFrom = std::chrono::steady_clock::now();
                // A step noted again takes the place of what was saved.
                std::optional<QString> failure = co_await self->beginRecords(std::move(records), *saved);
                *saved = *saved || !failure;
                result.fixedCost += std::chrono::steady_clock::now() - writeFrom;
                co_return failure;
            },
            looksAt(group.key(), token), recheck.clearing);
        result.fixedCost += deletion.fixedCost;
        // The records under way give way to what was deleted, or to nothing (one keeping the
        // step's note where a git may have left its locks): on disk with the next write, and
        // meanwhile settled by git's answer should Tallix end first.
        QList<DeletionLog::Change> changes;
        QSet<QUuid> ends;
        if (deletion.keptUnderWay) {
            changes.append(DeletionLog::Change::finished(*deletion.keptUnderWay));
            ends.insert(deletion.keptUnderWay->id);
        }
        for (qsizetype k = 0; k < items.size(); ++k) {
            const DeletionOutcome& outcome = deletion.outcomes[k];
            // Gone, said or not: its record is what brings it back.
            if (outcome.record()) {
                changes.append(DeletionLog::Change::finished(*outcome.record()));
                ends.insert(outcome.record()->id);
                rows.erase(items[k].id);
                linkIndex.reset();
            }
            done[group.value()[k]] = outcome;
        }
        // One git can't tell of stays under way for the next settling to read git's answer; one
        // whose disk stopped answering stays in flight too, for the next start.
        const QSet<QUuid> left(deletion.leftUnderWay.cbegin(), deletion.leftUnderWay.cend());
        const QSet<QUuid> held(deletion.leftInFlight.cbegin(), deletion.leftInFlight.cend());
        for (const QUuid& id : deletion.begun) {
            if (!ends.contains(id) && !left.contains(id))
                changes.append(DeletionLog::Change::dropped(id));
            if (!held.contains(id))
                result.finishing.append(id);
        }
        if (!changes.isEmpty())
            changeLogLater(std::move(changes));
    }
    result.outcomes.reserve(stoppedAt);
    for (qsizetype i = 0; i < stoppedAt; ++i)
        result.outcomes.append(std::move(*done[i]));
    co_return result;
}

QCoro::Task<std::optional<QString>>
BranchesScanner::State::beginRecord(DeletionRecord record, std::shared_ptr<std::optional<QUuid>> begun) {
    const std::shared_ptr<State> self = shared_from_this();
    const QUuid id = record.id;
    // Saved again as the clearing goes on (a step noted): in place of the one begun, a
    // clearing's record still, which gives up its worktree's own files for room as that did.
    const bool again = begun->has_value();
    const std::optional<QString> failure = co_await beginRecords({std::move(record)}, again);
    if (!failure)
        *begun = id;
    co_return failure;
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
