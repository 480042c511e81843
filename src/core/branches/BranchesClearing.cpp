// The scanner's clearing and restoring with the deletion log, and what it hands out on
// request: a row's evidence and the tools' storage.
#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/branches/BranchesScannerState.h"
#include "core/branches/DeletionLog.h"
#include "core/branches/DeletionLogFile.h"
#include "core/branches/TipCheck.h"
#include "core/files/ProcessMark.h"
#include "core/git/ChangeSinceReview.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkRestorer.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/RepositoryReader.h"
#include "core/git/reading/WorktreeIdentity.h"
#include "core/git/reading/WorktreeRecords.h"
#include "core/git/reading/WorktreeSubmodules.h"
#include "core/system/AppPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace tallix {

// The main-branch index and first-parent line of one base commit are read once per run:
// every row of a repository is re-checked against the same base. So is what the
// repositories' own configs say about filters.
struct BranchesScanner::State::Recheck {
    struct Base {
        std::optional<MainBranchIndex> index;
        std::optional<TipCheck::FirstParentLine> line;
    };
    QHash<QString, Base> bases; // by repository and base commit
    FilterAnswers filters;
    // One batch's read of a repository its rows are in, and what follows from it for them.
    struct Fresh {
        std::optional<ChangeSinceReview::Kind> gone;
        std::optional<QString> unread; // why it could not be read
        RepositorySnapshot snapshot;
        QList<WorkItem> rows;
        QHash<QString, qsizetype> byID;
        QString base;
        Links links;
        QHash<QString, TipFacts> tips; // the batch's tips against the base
        std::optional<QHash<QString, qint64>> branchesAtRisk;
        std::optional<QHash<QString, qint64>> detachedAtRisk;
    };
    QHash<QString, Fresh> fresh; // by repository, for the batch under way
    std::optional<QList<WorkProcess>> processes;
};

namespace {

constexpr std::chrono::milliseconds sessionWindow = BranchesScanner::recentSession;

// Whether the cap may have dropped the record from the log: old enough, and the log full.
bool mayHaveBeenLetGo(const QList<DeletionRecord>& log, const DeletionRecord& record, const QDateTime& now) {
    const qint64 kept = qint64(std::chrono::milliseconds(DeletionLog::keptAtLeast).count());
    if (record.deletedAt.isValid() && record.deletedAt.msecsTo(now) < kept)
        return false;
    return std::count_if(log.cbegin(), log.cend(), [](const DeletionRecord& other) {
               return !other.underWay && !other.restoring;
           }) >= DeletionLog::cap;
}

bool holdsFiles(const WorkFacts& facts) {
    return facts.changedFiles.value_or(0) > 0 || facts.untrackedFiles.value_or(0) > 0;
}

// Whether a tip that moved from reviewed to now moved on (the reviewed one is an ancestor).
QCoro::Task<bool> movedOn(const GitClient& git, const QString& repository,
                          const std::optional<QString>& reviewed, const std::optional<QString>& now,
                          const CancelToken& token) {
    // Tips come from git; anything else is never put where git reads options.
    if (!reviewed || !now || !MergeDetector::isObjectName(*reviewed) || !MergeDetector::isObjectName(*now))
        co_return false;
    const CommandOutput ancestry = co_await git.run(
        repository, {QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"), *reviewed, *now},
        RepositoryReader::gitTimeout, token);
    co_return ancestry.usable();
}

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

QList<DeletionOutcome> refusedAll(const QList<WorkItem>& items, const QString& reason) {
    QList<DeletionOutcome> outcomes;
    outcomes.reserve(items.size());
    for (const WorkItem& item : items)
        outcomes.append(DeletionOutcome::refused(item.displayName(), reason));
    return outcomes;
}

} // namespace

QCoro::Task<BranchesScanner::State::LogWrite>
BranchesScanner::State::changeLog(QList<DeletionLog::Change> changes, bool writeAlways,
                                  bool withdrawnUnlessWritten) {
    const std::shared_ptr<State> self = shared_from_this();
    const quint64 from = logChanges + 1;
    for (DeletionLog::Change& change : changes)
        unsavedChanges.append({++logChanges, std::move(change)});
    const quint64 upTo = logChanges;
    QList<DeletionLog::Change> sent;
    sent.reserve(unsavedChanges.size());
    for (const LogChange& unsaved : std::as_const(unsavedChanges))
        sent.append(unsaved.change);
    const quint64 order = ++logWrites->asked;
    const QDateTime now = environment.now();
    struct Result {
        bool overtaken = false;
        DeletionLogFile::Changed changed;
    };
    const Result result =
        co_await runOnPool([sent, file = environment.deletionLogFile, bound = environment.deletionLogBytes,
                            writes = logWrites, order, now, writeAlways]() -> Result {
            const std::lock_guard guard(writes->lock);
            // A later write, holding these changes too, is on disk already: this one would
            // bring back what that one replaced.
            if (order < writes->written)
                return {true, {}};
            DeletionLogFile::Changed changed = DeletionLogFile::change(file, sent, now, writeAlways, bound);
            if (!changed.failure)
                writes->written = order;
            return {false, std::move(changed)};
        });
    if (result.overtaken)
        co_return LogWrite{};
    const DeletionLogFile::Changed& changed = result.changed;
    const bool setAside = changed.setAside.has_value();
    if (setAside) {
        unreadableLog = changed.setAside;
        unreadableRecords = changed.unreadableRecords;
    }
    // Never on disk, and never to be: the list stays as it was before them.
    if (withdrawnUnlessWritten && (changed.failure || !changed.records)) {
        unsavedChanges.removeIf([from, upTo](const LogChange& unsaved) {
            return unsaved.serial >= from && unsaved.serial <= upTo;
        });
        co_return LogWrite{changed.failure.value_or(cannotKeepRecord), !changed.records, setAside};
    }
    if (!changed.records)
        co_return LogWrite{changed.failure, true, setAside};
    if (!changed.failure) {
        unsavedChanges.removeIf([upTo](const LogChange& unsaved) { return unsaved.serial <= upTo; });
        for (const DeletionRecord& over : changed.claimedOver)
            claimedOver.insert(over.id, over);
    }
    // What is on disk now, with what this scanner has not saved yet.
    QList<DeletionLog::Change> later;
    for (const LogChange& unsaved : std::as_const(unsavedChanges))
        if (unsaved.serial > upTo)
            later.append(unsaved.change);
    setDeletions(DeletionLog::applied(*changed.records, later, now));
    if (!changed.failure && unreadableLog == environment.deletionLogFile)
        unreadableLog.reset();
    co_return LogWrite{changed.failure, false, setAside};
}

QCoro::Task<void> BranchesScanner::State::rereadDeletions() {
    const std::shared_ptr<State> self = shared_from_this();
    const DeletionLogFile::Reading reading =
        co_await runOnPool([file = environment.deletionLogFile, bound = environment.deletionLogBytes] {
            return DeletionLogFile::read(file, bound);
        });
    if (reading.state == DeletionLogFile::State::unreadable || reading.unreadableRecords > 0) {
        unreadableLog = environment.deletionLogFile;
        unreadableRecords = reading.unreadableRecords;
    } else if (unreadableLog == environment.deletionLogFile) {
        unreadableLog.reset();
    }
    QList<DeletionLog::Change> unsaved;
    for (const LogChange& change : std::as_const(unsavedChanges))
        unsaved.append(change.change);
    setDeletions(DeletionLog::applied(reading.records, unsaved, environment.now()));
    co_await settleRecordsUnderWay();
}

std::optional<QUuid> BranchesScanner::State::ownMark() const {
    const QString& log = environment.deletionLogFile;
    if (log.isEmpty() || !AppPaths::ensurePrivateDirectory(QFileInfo(log).path()))
        return std::nullopt;
    return ProcessMark::own(DeletionLogFile::marksFolder(log));
}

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
    // Only the scanner going away stops a row once begun; a cancel waits for the next row.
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
    // A batch holds as many rows as fit the bound beside what it costs whatever its size (the
    // repositories' read, the records' write): a stop is never far, and the read is shared by as
    // many rows as that allows.
    qsizetype batchRows = 4;
    qsizetype next = 0;
    QList<QUuid> finishing; // records whose end the next write carries
    while (next < items.size() && !token.isCancelled()) {
        activity = BranchesActivity::clearing(int(result.outcomes.size()), int(items.size()));
        co_await publishNow(publish);
        const QList<WorkItem> batch = items.mid(next, batchRows);
        next += batch.size();
        const auto started = std::chrono::steady_clock::now();
        Batch cleared = co_await clearBatch(batch, git, recheck, movedAside, pending, rowToken);
        const auto took = std::chrono::steady_clock::now() - started;
        result.outcomes.append(std::move(cleared.outcomes));
        // Written with this batch's records, or still unsaved and sent with the next write.
        for (const QUuid& id : std::as_const(finishing))
            recordsInFlight().remove(id);
        finishing = std::move(cleared.finishing);
        batchRows = nextBatchRows(batch.size(), took, cleared.fixedCost);
    }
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

QCoro::Task<void> BranchesScanner::State::readBatch(const QList<WorkItem>& batch, GitClient git,
                                                    Recheck& recheck, CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    recheck.fresh.clear();
    recheck.processes =
        co_await runOnPool([read = environment.processes]() -> std::optional<QList<WorkProcess>> {
            return read ? read() : std::nullopt;
        });
    const RepositoryLocator locator(environment.home,
                                    environment.addedFolders ? environment.addedFolders() : QStringList(),
                                    environment.protectedFolders);
    for (const WorkItem& reviewed : batch) {
        const QString repository = reviewed.repositoryID;
        const auto known = snapshots.constFind(repository);
        if (recheck.fresh.contains(repository) || known == snapshots.cend())
            continue;
        Recheck::Fresh fresh;
        // Tallix's own looks, each bounded as a scan's: a disk that gives no answer refuses the rows.
        fresh.snapshot =
            co_await RepositoryReader::read(git, known->located, token, looksAt(repository, token));
        if (fresh.snapshot.diskUnanswered) {
            fresh.unread = fresh.snapshot.failure;
            recheck.fresh.insert(repository, std::move(fresh));
            continue;
        }
        if (fresh.snapshot.failure) {
            // Deleted since the review: the scan would no longer find it either.
            const std::optional<PathState> now =
                co_await lookAt(repository, [repository] { return PathState::of(repository); }, token);
            if (!now) {
                fresh.unread = RepositoryReader::diskUnanswered;
                recheck.fresh.insert(repository, std::move(fresh));
                continue;
            }
            if (now->kind == PathKind::missing)
                fresh.gone = ChangeSinceReview::Kind::repositoryGone;
        }
        if (fresh.snapshot.failure || !fresh.snapshot.baseCommit) {
            fresh.unread = cannotReread;
            recheck.fresh.insert(repository, std::move(fresh));
            continue;
        }
        const QString base = *fresh.snapshot.baseCommit;
        fresh.base = base;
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
                                              processes = recheck.processes]() mutable {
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
        QStringList tips, branchTips, detachedTips;
        for (const WorkItem& row : batch) {
            const auto at = fresh.byID.constFind(row.id);
            if (row.repositoryID != repository || at == fresh.byID.cend())
                continue;
            const WorkItem& now = fresh.rows[*at];
            if (!now.tip || now.tip != row.tip)
                continue;
            tips.append(*now.tip);
            (now.branch ? branchTips : detachedTips).append(*now.tip);
        }
        tips.removeDuplicates();
        branchTips.removeDuplicates();
        detachedTips.removeDuplicates();
        if (!tips.isEmpty()) {
            const QString key = repository + u'\n' + base;
            Recheck::Base facts;
            if (recheck.bases.contains(key)) {
                facts = recheck.bases.value(key);
            } else {
                const auto record = cache.repositories.constFind(repository);
                const std::optional<MainBranchIndex> previous =
                    record == cache.repositories.cend() ? std::nullopt : record->index;
                if (environment.updateIndex)
                    facts.index =
                        (co_await environment.updateIndex(git, repository, base, previous, token)).index;
                if (facts.index)
                    facts.line = co_await TipCheck::firstParentLine(git, repository, base, token,
                                                                    MergeDetector::historyLimit);
                recheck.bases.insert(key, facts);
            }
            // As the scan finds them: one walk and one patch-id run for the batch, the tips it
            // can't settle one by one.
            if (facts.index && facts.line) {
                const TipCheck::Batch found =
                    co_await TipCheck::many(git, repository, tips, base, *facts.index, *facts.line, token);
                fresh.tips = found.facts;
                QList<std::pair<QString, std::optional<qint64>>> left;
                for (auto it = found.unsettled.cbegin(); it != found.unsettled.cend(); ++it)
                    left.append({it.key(), it.value()});
                for (const QString& tip : found.uncounted)
                    left.append({tip, std::nullopt});
                for (const auto& [tip, own] : left)
                    if (const std::optional<TipFacts> one = co_await TipCheck::one(
                            git, repository, tip, base, *facts.index, *facts.line, own, token))
                        fresh.tips.insert(tip, *one);
            }
        }
        if (!branchTips.isEmpty())
            fresh.branchesAtRisk = co_await TipCheck::commitsAtRisk(
                git, repository, branchTips, {QStringLiteral("--remotes"), QStringLiteral("--tags"), base},
                token);
        if (!detachedTips.isEmpty())
            fresh.detachedAtRisk = co_await TipCheck::commitsAtRisk(
                git, repository, detachedTips,
                {QStringLiteral("--branches"), QStringLiteral("--tags"), QStringLiteral("--remotes")}, token);
        recheck.fresh.insert(repository, std::move(fresh));
    }
}

void BranchesScanner::State::changeLogLater(QList<DeletionLog::Change> changes) {
    setDeletions(DeletionLog::applied(deletions, changes, environment.now()));
    for (DeletionLog::Change& change : changes)
        unsavedChanges.append({++logChanges, std::move(change)});
}

QCoro::Task<BranchesScanner::State::Batch>
BranchesScanner::State::clearBatch(QList<WorkItem> batch, GitClient git, Recheck& recheck,
                                   const MovedAside& movedAside, PendingRemovals pending, CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    Batch result;
    const auto readFrom = std::chrono::steady_clock::now();
    co_await readBatch(batch, git, recheck, token);
    result.fixedCost = std::chrono::steady_clock::now() - readFrom;
    QList<std::optional<DeletionOutcome>> done(batch.size());
    QMap<QString, QList<qsizetype>> branchRows; // rows of a branch alone, by repository
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const WorkItem& item = batch[i];
        const std::optional<QString> reason = co_await refusalReason(item, git, recheck, movedAside, token);
        if (reason) {
            done[i] = DeletionOutcome::refused(item.displayName(), *reason);
            continue;
        }
        if (!item.worktreePath && item.branch && item.tip) {
            branchRows[item.repositoryID].append(i);
            continue;
        }
        const auto begun = std::make_shared<std::optional<QUuid>>();
        // Git's list of the worktrees as the batch read it, which the row's checks take.
        const auto read = recheck.fresh.constFind(item.repositoryID);
        std::optional<QList<GitWorktreeRecord>> listed;
        if (read != recheck.fresh.cend() && !read->unread)
            listed = read->snapshot.worktrees;
        DeletionOutcome outcome = co_await WorkDeleter::perform(
            git, item, item.repositoryID, environment.now(), pending,
            [this, pending, original = item.worktreePath.value_or(QString())](
                const FolderRemoval::MovedFolder& folder) { removeInBackground(folder, pending, original); },
            [self, begun](DeletionRecord record) { return self->beginRecord(std::move(record), begun); },
            recheck.filters, std::move(listed),
            looksAt(item.worktreePath.value_or(item.repositoryID), token));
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
    for (auto group = branchRows.cbegin(); group != branchRows.cend(); ++group) {
        QList<WorkItem> items;
        for (const qsizetype i : group.value())
            items.append(batch[i]);
        const WorkDeleter::BranchesDeletion deletion = co_await WorkDeleter::performBranches(
            git, items, group.key(), environment.now(),
            [self, &result](QList<DeletionRecord> records) -> QCoro::Task<std::optional<QString>> {
                const auto writeFrom = std::chrono::steady_clock::now();
                std::optional<QString> failure = co_await self->beginRecords(std::move(records));
                result.fixedCost += std::chrono::steady_clock::now() - writeFrom;
                co_return failure;
            });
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
            if (outcome.kind() == DeletionOutcome::Kind::deleted) {
                changes.append(DeletionLog::Change::finished(*outcome.record()));
                ends.insert(outcome.record()->id);
                rows.erase(items[k].id);
                linkIndex.reset();
            }
            done[group.value()[k]] = outcome;
        }
        for (const QUuid& id : deletion.begun)
            if (!ends.contains(id))
                changes.append(DeletionLog::Change::dropped(id));
        if (!changes.isEmpty())
            changeLogLater(std::move(changes));
        result.finishing.append(deletion.begun);
    }
    result.outcomes.reserve(done.size());
    for (std::optional<DeletionOutcome>& outcome : done)
        result.outcomes.append(std::move(*outcome));
    co_return result;
}

QSet<QUuid>& BranchesScanner::State::recordsInFlight() {
    static QSet<QUuid> ids;
    return ids;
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

QCoro::Task<BranchesScanner::State::Claim> BranchesScanner::State::claim(DeletionRecord claimed) {
    const std::shared_ptr<State> self = shared_from_this();
    const LogWrite write = co_await changeLog({DeletionLog::Change::claimed(claimed)}, false, true);
    if (write.failure)
        co_return Claim{false, write.failure, {}};
    // Read back: the write may have been made by a later one of this scanner, and the claim
    // gives way to another process's, and to the record's leaving the log meanwhile.
    const DeletionLogFile::Reading reading =
        co_await runOnPool([file = environment.deletionLogFile, bound = environment.deletionLogBytes] {
            return DeletionLogFile::read(file, bound);
        });
    const QList<DeletionRecord>& records = reading.records;
    // Nothing taken over: the log held this very claim already.
    const auto over = claimedOver.constFind(claimed.id);
    const DeletionRecord held = over != claimedOver.cend() ? *over : claimed;
    claimedOver.remove(claimed.id);
    if (std::find(records.cbegin(), records.cend(), claimed) != records.cend())
        co_return Claim{true, {}, {}, held};
    if (std::any_of(records.cbegin(), records.cend(),
                    [&claimed](const DeletionRecord& kept) { return kept.id == claimed.id; }))
        co_return Claim{};
    // A whole log loses a record young enough, or with room enough, only to a Restore.
    const bool restored = reading.state == DeletionLogFile::State::read && !write.setAside &&
                          !mayHaveBeenLetGo(records, claimed, environment.now());
    co_return Claim{false, {}, restored ? restoredElsewhere : recordGone};
}

WorkRestorer::NoteStep BranchesScanner::State::noteSteps(std::shared_ptr<DeletionRecord> current) {
    const auto note = [](std::shared_ptr<State> self, std::shared_ptr<DeletionRecord> current,
                         StepNote step) -> QCoro::Task<std::optional<QString>> {
        // The record on disk notes this very step already (with the claim), over a window that
        // holds this one's whole (a second more for the dates' rounding as written).
        if (const std::optional<StepNote>& saved = current->step;
            saved && saved->name == step.name && saved->locks == step.locks && !saved->recordsBefore &&
            !step.recordsBefore && saved->made == step.made && saved->begunAt <= step.begunAt &&
            step.endsBy.addSecs(1) <= saved->endsBy)
            co_return std::nullopt;
        DeletionRecord noted = *current;
        noted.step = std::move(step);
        const LogWrite write = co_await self->changeLog({DeletionLog::Change::replaced(noted)}, false, true);
        if (write.failure)
            co_return write.failure;
        *current = std::move(noted);
        co_return std::nullopt;
    };
    return [note, self = shared_from_this(), current](StepNote step) {
        return note(self, current, std::move(step));
    };
}

void BranchesScanner::State::setDeletions(QList<DeletionRecord> records) {
    deletions = std::move(records);
    DeletionLog::looked(deletions.size());
    restoring.clear();
    offeredDeletions.clear();
    for (const DeletionRecord& record : std::as_const(deletions)) {
        if (record.restoring)
            restoring.append(record);
        // A record under way is no deletion to offer yet, nor one being restored; one whose
        // restore could not be finished is, with why.
        if (!record.underWay && (!record.restoring || record.unfinishedBecause))
            offeredDeletions.append(record);
    }
}

bool BranchesScanner::State::isBeingRestored(const QList<DeletionRecord>& deletions, const WorkItem& item) {
    DeletionLog::looked(deletions.size());
    return std::any_of(deletions.cbegin(), deletions.cend(), [&item](const DeletionRecord& record) {
        if (!record.restoring || RepositoryLocator::normalized(record.repositoryDirectory) !=
                                     RepositoryLocator::normalized(item.repositoryID))
            return false;
        // Its folder, or its branch alone at the recorded tip (what a restore makes again).
        if (item.worktreePath)
            return record.worktreePath && RepositoryLocator::normalized(*record.worktreePath) ==
                                              RepositoryLocator::normalized(*item.worktreePath);
        return record.branch && item.branch == record.branch && item.tip == record.tip;
    });
}

QCoro::Task<void> BranchesScanner::State::settleRecordsUnderWay() {
    const std::shared_ptr<State> self = shared_from_this();
    if (!environment.git)
        co_return;
    const GitClient git = *environment.git;
    QList<DeletionRecord> open;
    // A restore that could not be finished waits for the user's next Restore; a clearing's
    // step whose locks stayed is settled again.
    for (const DeletionRecord& record : std::as_const(deletions))
        if ((record.underWay || (record.restoring && !record.unfinishedBecause) ||
             (!record.restoring && record.step)) &&
            !recordsInFlight().contains(record.id))
            open.append(record);
    if (open.isEmpty())
        co_return;
    // Another Tallix's clearing or restore goes on with its own. One of this process that is
    // in flight nowhere has ended (its last write did not reach the disk).
    open =
        co_await runOnPool([self, open, marks = DeletionLogFile::marksFolder(environment.deletionLogFile)] {
            const std::optional<QUuid> own = self->ownMark();
            QList<DeletionRecord> ended;
            for (const DeletionRecord& record : open)
                if (!record.heldBy || record.heldBy == own || !ProcessMark::isLive(marks, *record.heldBy))
                    ended.append(record);
            return ended;
        });
    QList<DeletionLog::Change> changes;
    // Records of a clearing's branches under way, settled together: one read of each
    // repository's branches rather than one per record.
    QList<DeletionRecord> underWay;
    for (const DeletionRecord& record : std::as_const(open)) {
        // Another scanner of this process may be settling it now.
        if (recordsInFlight().contains(record.id))
            continue;
        if (!record.restoring) {
            underWay.append(record);
            continue;
        }
        recordsInFlight().insert(record.id);
        const auto done = qScopeGuard([id = record.id] { recordsInFlight().remove(id); });
        DeletionRecord seen = record;
        // Finishing a restore changes what git has: this process claims it first, so that
        // no other finishes it at the same time.
        seen.heldBy = co_await runOnPool([self] { return self->ownMark(); });
        if (!(co_await claim(seen)).taken)
            continue;
        const auto noted = std::make_shared<DeletionRecord>(seen);
        const std::optional<DeletionRecord> settled =
            co_await WorkRestorer::settle(git, seen, noteSteps(noted));
        // Its steps were noted in the log meanwhile: what the log holds now is what settles.
        seen = *noted;
        // Git can't tell now: the next start asks again.
        if (settled == seen)
            continue;
        changes.append(DeletionLog::Change::settled(seen, settled));
    }
    underWay.removeIf([](const DeletionRecord& record) { return recordsInFlight().contains(record.id); });
    if (!underWay.isEmpty()) {
        for (const DeletionRecord& record : std::as_const(underWay))
            recordsInFlight().insert(record.id);
        const auto done = qScopeGuard([underWay] {
            for (const DeletionRecord& record : underWay)
                recordsInFlight().remove(record.id);
        });
        const QList<std::optional<DeletionRecord>> settled = co_await WorkDeleter::settleMany(git, underWay);
        for (qsizetype i = 0; i < underWay.size(); ++i)
            if (settled[i] != underWay[i])
                changes.append(DeletionLog::Change::settled(underWay[i], settled[i]));
    }
    if (!changes.isEmpty())
        co_await changeLog(std::move(changes));
}

void BranchesScanner::State::keepNotGone(WorkItem& item, const MovedAside& movedAside) {
    if (!item.worktreePath || !item.facts.hasWorktree || item.facts.folderExists)
        return;
    const auto kept = movedAside.constFind(RepositoryLocator::normalized(*item.worktreePath));
    if (kept == movedAside.cend())
        return;
    item.facts.folderReadable = false;
    item.facts.keptAside = *kept;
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

QCoro::Task<std::optional<QString>> BranchesScanner::State::refusalReason(WorkItem reviewed, GitClient git,
                                                                          Recheck& recheck,
                                                                          const MovedAside& movedAside,
                                                                          CancelToken token) {
    const std::shared_ptr<State> self = shared_from_this();
    using Change = ChangeSinceReview::Kind;
    const auto changed = [place = reviewed.worktreePath.value_or(QString())](Change kind) {
        return ChangeSinceReview{kind, place}.message();
    };
    const QString repository = reviewed.repositoryID;
    const auto known = recheck.fresh.constFind(repository);
    if (known == recheck.fresh.cend() || known->gone)
        co_return changed(Change::repositoryGone);
    // Read for the batch; nothing changes it while the batch's rows are checked.
    const Recheck::Fresh& fresh = *known;
    if (fresh.unread)
        co_return *fresh.unread;
    const auto match = fresh.byID.constFind(reviewed.id);
    if (match == fresh.byID.cend()) {
        if (reviewed.worktreePath)
            co_return changed(Change::worktreeGone);
        const bool checkedOut = std::any_of(
            fresh.snapshot.worktrees.cbegin(), fresh.snapshot.worktrees.cend(),
            [&reviewed](const GitWorktreeRecord& record) { return record.branch == reviewed.branch; });
        co_return changed(checkedOut ? Change::branchCheckedOut : Change::branchGone);
    }
    WorkItem row = fresh.rows[*match];
    keepNotGone(row, movedAside);
    // Reviewed with its folder gone: what is at its place now was never offered.
    if (reviewed.status() == WorkStatus::folderGone && row.facts.folderExists && !row.facts.diskUnanswered) {
        const QString place = *reviewed.worktreePath;
        const std::optional<PathState> now =
            co_await lookAt(place, [place] { return PathState::of(place); }, token);
        if (!now)
            co_return WorkRules::diskRefusal();
        const bool other = now->kind == PathKind::other && now->failure.isEmpty();
        co_return changed(other ? Change::notAFolder : Change::folderBack);
    }
    // As in the scan: a folder git would not take for this worktree is not read at all, and
    // one it takes shares the repository's answer about filters. Read before anything else, so
    // that a refusal says what the card would now.
    std::optional<QString> gitFolder;
    std::optional<FilterAnswers::Vouch> vouch;
    std::optional<RepositoryReader::IndexRead> index;
    if (row.worktreePath && !row.facts.isMainCopy && row.facts.hasWorktree && row.facts.folderExists &&
        row.facts.folderReadable) {
        const std::optional<WorktreeIdentity::Finding> found = co_await lookAt(
            *row.worktreePath,
            [repository, folder = *row.worktreePath] {
                return WorktreeIdentity::inspect(repository, folder);
            },
            token);
        if (!found)
            co_return WorkRules::diskRefusal();
        const WorktreeIdentity::Finding& identity = *found;
        row.facts.headUnreadable = identity.headUnreadable;
        row.facts.operationInProgress = identity.operation;
        if (identity.mismatch) {
            row.facts.worktreeMismatch = identity.mismatch;
            row.facts.folderReadable = false;
        } else {
            gitFolder = identity.gitDirectory;
            vouch = FilterAnswers::Vouch{identity.gitDirectory, repository, identity.gitFile};
            index = co_await lookAt(
                *row.worktreePath,
                [folder = *row.worktreePath, gitFolder = identity.gitDirectory] {
                    return RepositoryReader::readIndex(folder, gitFolder);
                },
                token);
            if (!index)
                co_return WorkRules::diskRefusal();
            const WorktreeSubmodules::Finding submodules = co_await WorktreeSubmodules::check(
                git, *row.worktreePath, index->submodules, RepositoryReader::gitTimeout, token);
            row.facts.holdsSubmodule = submodules.holds;
            row.facts.submodulesUnread = submodules.unread;
            if (submodules.unread)
                row.facts.folderReadable = false;
        }
    }
    // Another branch at the same commit is a change too: the clearing would delete the reviewed
    // branch and take the folder of one nobody reviewed.
    if (row.tip != reviewed.tip || row.branch != reviewed.branch) {
        if (std::optional<QString> refusal = WorkRules::folderRefusal(row.facts))
            co_return refusal;
        if (row.branch != reviewed.branch)
            co_return changed(
                ChangeSinceReview::checkedOut(reviewed.branch, row.branch, row.tip == reviewed.tip));
        co_return changed(co_await movedOn(git, repository, reviewed.tip, row.tip, token)
                              ? Change::newCommits
                              : Change::otherCommit);
    }
    if (isBeingRestored(restoring, row))
        co_return restoreUnfinished;

    // Not knowing what runs is not the same as nothing running.
    if (!recheck.processes)
        co_return cannotListProcesses;
    const Links& links = fresh.links;
    row.facts.runningProcesses = links.processes.value(row.id).size();
    const std::optional<QDateTime> lastActive = links.sessions.value(row.id).lastActiveAt;
    // A last change in the future counts as recent, as in the scan.
    row.facts.sessionActiveRecently =
        lastActive && lastActive->msecsTo(environment.now()) < qint64(sessionWindow.count());

    if (row.tip) {
        const auto tip = fresh.tips.constFind(*row.tip);
        if (tip == fresh.tips.cend())
            co_return cannotRecheckCommits;
        row.facts.ownCommits = tip->ownCommits;
        row.facts.merge = tip->merge;
    } else {
        row.facts.ownCommits = 0;
    }

    const bool folderUsable = row.facts.hasWorktree && row.facts.folderExists && row.facts.folderReadable;
    std::optional<GitStatusCounts> counts;
    // How git may run on its files, made right before its status.
    std::optional<GitRunAnswer> answer;
    if (folderUsable && row.worktreePath)
        answer = co_await recheck.filters.answer(git, *row.worktreePath, RepositoryReader::onFiles(row, {}),
                                                 vouch, RepositoryReader::statusTimeout, token);
    const RepositoryReader::CheckSteps freshAnswer{{}, true};
    if (folderUsable && gitFolder) {
        // Its submodules again from the index its status goes with, where that changed since.
        RepositoryReader::FilesCheck files = co_await RepositoryReader::checkFiles(
            git, row, *gitFolder, RepositoryReader::statusTimeout, token, answer, index, freshAnswer);
        row.facts.holdsSubmodule = files.submodules.holds;
        row.facts.submodulesUnread = files.submodules.unread;
        counts = files.changes.counts;
        row.facts.changesUnread = std::move(files.changes.refusal);
        row.facts.hiddenEdits = std::move(files.changes.hiddenEdits);
    } else if (folderUsable) {
        RepositoryReader::Changes found = co_await RepositoryReader::changes(
            git, row, gitFolder, RepositoryReader::statusTimeout, token, answer, std::nullopt, freshAnswer);
        counts = found.counts;
        row.facts.changesUnread = std::move(found.refusal);
        row.facts.hiddenEdits = std::move(found.hiddenEdits);
    }
    if (!row.tip) {
        row.facts.commitsAtRisk = 0;
    } else {
        const std::optional<QHash<QString, qint64>>& risk =
            row.branch ? fresh.branchesAtRisk : fresh.detachedAtRisk;
        row.facts.commitsAtRisk =
            risk && risk->contains(*row.tip) ? std::optional(risk->value(*row.tip)) : std::nullopt;
    }
    if (counts) {
        row.facts.changedFiles = counts->changed;
        row.facts.untrackedFiles = counts->untracked;
    } else if (folderUsable) {
        row.facts.folderReadable = false;
    }
    // Changes that can't be told refuse it whatever its ignored files.
    if (folderUsable && counts && row.worktreePath) {
        const std::optional<QStringList> ignored =
            co_await RepositoryReader::ignoredFiles(git, row, token, answer);
        if (!ignored)
            co_return cannotRecheckIgnored;
        row.ignoredFiles = *ignored;
    }

    const DeleteEligibility eligibility = row.eligibility();
    if (!eligibility.isEligible()) {
        // Work in its files the review did not see: said as what changed, which the card then shows.
        if (!WorkRules::folderRefusal(row.facts) && row.status() == WorkStatus::localWork &&
            holdsFiles(row.facts) && !holdsFiles(reviewed.facts))
            co_return changed(Change::files);
        co_return eligibility.reason();
    }
    if (WorkRules::status(row.facts) != WorkRules::status(reviewed.facts)) {
        // What was cached for the tip no longer matches what git says.
        if (row.tip) {
            const auto record = cache.repositories.find(repository);
            if (record != cache.repositories.end())
                record->tips.remove(*row.tip);
        }
        co_return changed(row.status() == WorkStatus::folderGone ? Change::folderGone : Change::standing);
    }
    const QStringList reviewedIgnored = reviewed.irreplaceableIgnored();
    for (const QString& path : row.irreplaceableIgnored()) {
        if (!reviewedIgnored.contains(path)) {
            // The folder's size left those files out; measure it again.
            if (row.worktreePath)
                cache.sizes.remove(*row.worktreePath);
            co_return changed(Change::ignoredFiles);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<RestoreOutcome> BranchesScanner::State::undo(DeletionRecord record, bool more) {
    const std::shared_ptr<State> self = shared_from_this();
    if (!environment.git)
        co_return RestoreOutcome::failed(gitMissing);
    // The log written below must start from the one on disk, never from nothing.
    co_await loadPersistedState();
    if (recordsInFlight().contains(record.id))
        co_return RestoreOutcome::failed(beingRestored);
    // Git's add and branch read the repository's worktree records.
    if (std::optional<QString> refused = co_await WorktreeRecords::check(record.repositoryDirectory))
        co_return RestoreOutcome::failed(*refused);
    recordsInFlight().insert(record.id);
    const auto done = qScopeGuard([id = record.id] { recordsInFlight().remove(id); });
    // The record given may be an older copy (a window's list, a result's): only its id and what
    // it names count, never its state.
    DeletionRecord finished = record;
    finished.underWay = false;
    finished.restoring = false;
    finished.heldBy.reset();
    finished.unfinishedBecause.reset();
    finished.step.reset();

    // Claimed before the first change, so that no other Tallix starts it too and the next start
    // finishes a restore cut short. With the step a restore cut short, or a clearing, noted, as
    // last read, so that what its git left is never unnoted.
    DeletionRecord claimed = finished;
    claimed.restoring = true;
    claimed.heldBy = co_await runOnPool([self] { return self->ownMark(); });
    const auto known = std::find_if(deletions.cbegin(), deletions.cend(),
                                    [&record](const DeletionRecord& kept) { return kept.id == record.id; });
    if (known != deletions.cend())
        claimed.step = known->step;
    const std::optional<StepNote> listedStep = claimed.step;
    // A deleted branch is the first thing a Restore makes again: its git step is noted with the
    // claim, in one write, its window long enough to hold the restore's looks before it.
    if (!claimed.step && finished.branchWasDeleted && finished.branch && finished.tip)
        claimed.step = StepNote::begin(
            QStringLiteral("branch"), 2 * WorkDeleter::gitTimeout,
            {GitStepLocks::branchRef(finished.repositoryDirectory, *finished.branch, *finished.tip)});
    const Claim claimedNow = co_await claim(claimed);
    if (claimedNow.failure)
        co_return RestoreOutcome::failed(cannotClaimRestore + u' ' +
                                         WorkDeleter::sentence(*claimedNow.failure));
    if (claimedNow.gone) {
        // The list it was pressed in is out of date.
        co_await rereadDeletions();
        co_return RestoreOutcome::gone(*claimedNow.gone);
    }
    if (!claimedNow.taken)
        co_return RestoreOutcome::failed(beingRestored);

    // What was measured at the place before the clearing (its size, its ignored files) is not
    // what comes back: the next scan measures it again, after a restart too.
    if (record.worktreePath && cache.sizes.remove(*record.worktreePath))
        co_await saveCache();
    // A Restore begun before on it, cut short or stopped with part of it back, as the log said.
    const DeletionRecord& held = claimedNow.held;
    DeletionRecord asked = finished;
    asked.restoring = held.restoring;
    // The note made with this claim is no step an earlier Restore left.
    asked.step = !listedStep && held.step == claimed.step ? std::nullopt : held.step;
    const auto current = std::make_shared<DeletionRecord>(claimed);
    // The list read was older than the log: the claim dropped a step it had noted. Unsaved, the
    // restore deals with it all the same; only its end cut short would leave it unnoted.
    if (asked.step != listedStep) {
        DeletionRecord noted = claimed;
        noted.step = asked.step;
        if (!(co_await changeLog({DeletionLog::Change::replaced(noted)}, false, true)).failure)
            *current = std::move(noted);
    }
    const WorkRestorer::Restore restored =
        co_await WorkRestorer::restore(*environment.git, asked, noteSteps(current));
    RestoreOutcome outcome = restored.outcome;
    // Nor does a row read there before, which the next scan reads afresh.
    if (record.worktreePath && outcome.kind() != RestoreOutcome::Kind::failed) {
        const QString place = RepositoryLocator::normalized(*record.worktreePath);
        const QString repository = RepositoryLocator::normalized(record.repositoryDirectory);
        std::erase_if(rows, [&](const auto& row) {
            return row.second->worktreePath &&
                   RepositoryLocator::normalized(*row.second->worktreePath) == place &&
                   RepositoryLocator::normalized(row.second->repositoryID) == repository;
        });
        linkIndex.reset();
    }
    if (!outcome.isDone()) {
        // Only where the log still holds it, as it does while this process's claim stands.
        DeletionRecord kept = held;
        // Part of it back: said until a Restore finishes it. So is a restore cut short that no
        // start has settled yet, as settling it would. Else nothing changed, and the log gets
        // back what it held, its reason too.
        if (outcome.kind() == RestoreOutcome::Kind::unfinished ||
            (held.restoring && !held.unfinishedBecause)) {
            kept.restoring = true;
            kept.heldBy.reset();
            kept.unfinishedBecause = outcome.sentence();
        }
        // The step whose leftovers are still to be dealt with, and no other.
        kept.step = restored.stepLeft;
        co_await changeLog({DeletionLog::Change::replaced(kept)});
        co_return outcome;
    }
    if (more) {
        changeLogLater({DeletionLog::Change::dropped(record.id)});
        co_return outcome;
    }
    if ((co_await changeLog({DeletionLog::Change::dropped(record.id)})).failure)
        outcome = RestoreOutcome::restoredPartly(
            outcome.sentence().isEmpty() ? cannotSaveRestore : outcome.sentence() + u' ' + cannotSaveRestore);
    co_return outcome;
}

QCoro::Task<WorkEvidence> BranchesScanner::State::evidence(WorkItem item, CancelToken callerToken) {
    const std::shared_ptr<State> self = shared_from_this();
    const CancelToken token = callerToken.child();
    const Registration registration(this, token);
    WorkEvidence evidence;
    if (!environment.git)
        co_return evidence;
    const GitClient git = *environment.git;
    const auto found = snapshots.constFind(item.repositoryID);
    if (found == snapshots.cend() || !found->baseCommit)
        co_return evidence;
    const QString base = *found->baseCommit;

    // Tips come from git; anything else is never put where git reads options.
    if (item.tip && MergeDetector::isObjectName(*item.tip)) {
        const bool atRisk = item.facts.commitsAtRisk && *item.facts.commitsAtRisk > 0;
        QStringList arguments = {QStringLiteral("log"),         QStringLiteral("--no-merges"),
                                 QStringLiteral("--format=%s"), QStringLiteral("-n"),
                                 QStringLiteral("7"),           *item.tip,
                                 QStringLiteral("--not")};
        if (atRisk && item.branch)
            arguments << QStringLiteral("--remotes") << QStringLiteral("--tags") << base;
        else if (atRisk)
            arguments << QStringLiteral("--branches") << QStringLiteral("--tags")
                      << QStringLiteral("--remotes");
        else
            arguments << base;
        CommandOutput log = co_await git.run(item.repositoryID, arguments, evidenceLogTimeout, token);
        if (log.usable()) {
            const QStringList subjects =
                co_await parsedAnswer(std::move(log.standardOutput), [](const QByteArray& bytes) {
                    return QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts);
                });
            evidence.commits = subjects.mid(0, WorkEvidence::listed);
            const qint64 total =
                atRisk ? *item.facts.commitsAtRisk : item.facts.ownCommits.value_or(qint64(subjects.size()));
            evidence.moreCommits = std::max<qint64>(0, total - evidence.commits.size());
        }
    }

    const qint64 changes = item.facts.changedFiles.value_or(0) + item.facts.untrackedFiles.value_or(0);
    if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable && changes > 0) {
        CommandOutput status = co_await FilterAnswers().runOnFiles(
            git, *item.worktreePath, RepositoryReader::onFiles(item, RepositoryReader::statusArguments()),
            statusTimeout, token);
        if (status.usable()) {
            const QStringList paths =
                co_await parsedAnswer(std::move(status.standardOutput), [](const QByteArray& bytes) {
                    return GitParsing::changedPaths(bytes);
                });
            evidence.files = paths.mid(0, WorkEvidence::listed);
            evidence.moreFiles = std::max<qint64>(0, paths.size() - WorkEvidence::listed);
        }
    }
    co_return evidence;
}

QCoro::Task<QList<ToolStorageEntry>> BranchesScanner::State::toolStorage(bool force,
                                                                         CancelToken callerToken) {
    const std::shared_ptr<State> self = shared_from_this();
    const CancelToken token = callerToken.child();
    const Registration registration(this, token);
    co_await loadPersistedState();
    if (!force && cache.toolStorageMeasuredAt) {
        const qint64 age = cache.toolStorageMeasuredAt->msecsTo(environment.now());
        // A measurement from the future is as good as none: a clock set back must not freeze it.
        if (age >= 0 && age < qint64(std::chrono::milliseconds(toolStorageLifetime).count()))
            co_return QList<ToolStorageEntry>(cache.toolStorage);
    }
    QList<ToolStorageEntry> entries;
    if (environment.measureToolStorage)
        entries = co_await environment.measureToolStorage(environment.home, token);
    if (token.isCancelled())
        co_return entries;
    cache.toolStorage = entries;
    cache.toolStorageMeasuredAt = environment.now();
    co_await saveCache();
    co_return entries;
}

} // namespace tallix
