// The run's batches and rows: each batch read once, each row looked at against that read and
// checked again at its turn (the table in ClearingRun.h).
#include "core/branches/ClearingRun.h"

#include "core/async/ResumeOnce.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/clearing/WorkDeleter.h"

#include <algorithm>

namespace tallix {

namespace {

// The outcome with its worktree's own files as the log keeps them: those left out for room are
// named wherever the result is said.
DeletionOutcome asLogged(const DeletionOutcome& outcome, const std::optional<DeletionRecord>& kept) {
    if (!kept)
        return outcome;
    DeletionRecord record = *outcome.record();
    record.worktreeFiles = kept->worktreeFiles;
    record.worktreeFilesNotKept = kept->worktreeFilesNotKept;
    return outcome.kind() == DeletionOutcome::Kind::deleted
               ? DeletionOutcome::deleted(std::move(record))
               : DeletionOutcome::failed(outcome.name(), outcome.reason(), std::move(record));
}

} // namespace

ClearingRun::ClearingRun(std::shared_ptr<Scanner> scanner, GitClient git, MovedAside movedAside,
                         PendingRemovals pending, CancelToken stop, CancelToken rowToken)
    : m_scanner(std::move(scanner)), m_git(std::move(git)), m_movedAside(std::move(movedAside)),
      m_pending(std::move(pending)), m_stop(std::move(stop)), m_rowToken(std::move(rowToken)) {}

QCoro::Task<ClearingRun::Cleared> ClearingRun::clear(std::shared_ptr<Scanner> scanner, GitClient git,
                                                     QList<WorkItem> rows, MovedAside movedAside,
                                                     PendingRemovals pending, CancelToken stop,
                                                     CancelToken rowToken) {
    const auto run = std::make_shared<ClearingRun>(std::move(scanner), std::move(git), std::move(movedAside),
                                                   std::move(pending), std::move(stop), std::move(rowToken));
    co_return co_await run->run(std::move(rows));
}

QCoro::Task<ClearingRun::Cleared> ClearingRun::run(QList<WorkItem> rows) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    Cleared result;
    // A batch holds as many rows as its read serves (BranchesScanner::nextBatchRows).
    qsizetype batchRows = 4;
    qsizetype next = 0;
    // The read begun during the last batch, of the rows from next on, and how many; every read
    // holds the run, so each is waited for before it ends.
    SharedTask<Read> followingRead;
    qsizetype followingRows = 0;
    QList<SharedTask<Read>> reads;
    while (next < rows.size() && !m_stop.isCancelled()) {
        co_await m_scanner->progressed(int(result.outcomes.size()), int(rows.size()));
        const QList<WorkItem> batch = rows.mid(next, batchRows);
        next += batch.size();
        const SharedTask<Read> begunRead =
            followingRead.isValid() && followingRows >= batch.size() ? followingRead : SharedTask<Read>();
        // As many rows as the next batch may hold.
        const QList<WorkItem> following =
            rows.mid(next, std::min(batch.size() * 4, BranchesScanner::maximumBatchRows));
        const auto started = std::chrono::steady_clock::now();
        Batch cleared = co_await clearBatch(batch, begunRead, following);
        followingRead = cleared.followingRead;
        followingRows = following.size();
        // What ended holds a whole read: let go of.
        reads.removeIf([](const SharedTask<Read>& begun) { return begun.isFinished(); });
        if (followingRead.isValid())
            reads.append(followingRead);
        // The rows' time beside what the read cost, made ahead or not.
        const auto took = std::chrono::steady_clock::now() - started - cleared.waited + cleared.readCost;
        result.outcomes.append(std::move(cleared.outcomes));
        // Written with this batch's records, or still unsaved and sent with the next write.
        m_scanner->recordsEnded(result.unwritten);
        result.unwritten = std::move(cleared.finishing);
        batchRows = BranchesScanner::nextBatchRows(batch.size(), took, cleared.fixedCost);
    }
    for (const SharedTask<Read>& begun : std::as_const(reads))
        co_await begun.result();
    co_return result;
}

QCoro::Task<ClearingRun::Batch> ClearingRun::clearBatch(QList<WorkItem> batch, SharedTask<Read> begunRead,
                                                        QList<WorkItem> following) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    Batch result;
    const auto readFrom = std::chrono::steady_clock::now();
    std::optional<Read::First> first;
    std::shared_ptr<const Read> read;
    {
        Read made = begunRead.isValid() ? co_await begunRead.result() : co_await this->read(batch, m_stop);
        if (made.first && !batch.isEmpty() && made.first->rowID == batch.first().id)
            first = made.first;
        read = std::make_shared<const Read>(std::move(made));
    }
    result.waited = std::chrono::steady_clock::now() - readFrom;
    result.readCost = read->cost;
    result.fixedCost = read->cost;
    QList<std::optional<DeletionOutcome>> done(batch.size());
    QMap<QString, QList<qsizetype>> branchRows; // rows of a branch alone, by repository
    const auto saves = std::make_shared<Saves>();
    // The rows from here on stay untouched: a stop came before their checks ended.
    qsizetype stoppedAt = batch.size();
    // The next row's look ahead, begun while a worktree row goes: it reads only the batch's read
    // and that row's own folder, which no other row's steps touch; every check of it that keeps
    // work is made again at its turn.
    const auto ahead = std::make_shared<Ahead>();
    // The worktree rows whose last steps go on beside the next rows,
    // and the last worktree row begun, whose branch step the next one's waits for.
    QList<std::pair<qsizetype, WorktreeEnding>> goingOn;
    WorktreeEnding lastRow;
    // A row past its first change always has an end.
    const auto ended = [&result, &done](qsizetype i, std::optional<WorktreeEnd> end) {
        if (end->finishing)
            result.finishing.append(*end->finishing);
        done[i] = std::move(end->outcome);
    };
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const WorkItem& row = batch[i];
        if (m_stop.isCancelled()) {
            stoppedAt = i;
            break;
        }
        const Refusal reason = i == 0 && first  ? first->refusal
                               : ahead->of == i ? co_await ahead->lookAhead.result()
                                                : co_await lookAhead(row, read);
        // Its look cut short by the stop says nothing of it.
        if (m_stop.isCancelled()) {
            stoppedAt = i;
            break;
        }
        if (reason) {
            done[i] = DeletionOutcome::refused(row.displayName(), *reason);
            continue;
        }
        if (!row.worktreePath && row.branch && row.tip) {
            branchRows[row.repositoryID].append(i);
            continue;
        }
        // Once the row is sure to go (its record begun), the next row's look ahead is made while it
        // goes, or at the batch's last row the read the next batch rests on and its first row's
        // look: of what the rows before change, only what this one does may not show in them. A
        // stop meanwhile cuts those short and leaves this row to its end.
        std::function<void()> begins;
        if (i + 1 < batch.size())
            begins = [self, ahead, read, next = batch[i + 1], at = i + 1] {
                ahead->lookAhead = SharedTask<Refusal>(self->lookAhead(next, read));
                ahead->of = at;
            };
        else if (!following.isEmpty())
            begins = [self, ahead, following] {
                ahead->followingRead = SharedTask<Read>(self->readAhead(following));
            };
        const WorktreeRow going = clearWorktree(row, read, std::move(begins), lastRow, saves);
        lastRow = going.ended;
        // Its folder aside passed its last check: git's removal and the branch step go on while the
        // next row's turn comes.
        if (co_await going.checked->wait()) {
            goingOn.append({i, going.ended});
            continue;
        }
        std::optional<WorktreeEnd> end = co_await going.ended.result();
        // Stopped before its first change: untouched, as the rows after it.
        if (!end) {
            stoppedAt = i;
            break;
        }
        ended(i, std::move(end));
    }
    // No worktree row saves any more: what waits for the next write is written by its row.
    saves->end();
    // Each row goes to its end; the branch rows' transaction takes the locks their steps took.
    for (const auto& [i, going] : std::as_const(goingOn))
        ended(i, co_await going.result());
    // It holds the batch's read: waited for, whether its row's turn came or a stop ended the rows.
    if (ahead->lookAhead.isValid())
        co_await ahead->lookAhead.result();
    result.followingRead = ahead->followingRead;
    for (auto group = branchRows.cbegin(); group != branchRows.cend(); ++group) {
        QList<WorkItem> rows;
        for (const qsizetype i : group.value())
            rows.append(batch[i]);
        BranchesEnd branches = co_await clearBranches(group.key(), rows);
        result.fixedCost += branches.fixedCost;
        result.finishing.append(branches.finishing);
        for (qsizetype k = 0; k < rows.size(); ++k)
            done[group.value()[k]] = std::move(branches.outcomes[k]);
    }
    result.outcomes.reserve(stoppedAt);
    for (qsizetype i = 0; i < stoppedAt; ++i)
        result.outcomes.append(std::move(*done[i]));
    co_return result;
}

struct ClearingRun::WorktreeTurn {
    // Said once its folder aside passed its last check (true), or once the row ended (false).
    std::shared_ptr<ResumeOnce<bool>> checked = ResumeOnce<bool>::make();
    // Said once its record is begun (true), or once the row ended without (false).
    std::shared_ptr<ResumeOnce<bool>> recordBegun = ResumeOnce<bool>::make();
    // Its branch read at its turn, beside the deleter's checks; the record's save waits for it.
    SharedTask<Refusal> branchNow;
    // The stash log as that read found it, for the last look.
    std::shared_ptr<StashesAtItsTurn> stashes = std::make_shared<StashesAtItsTurn>();
    // Why that read kept the row, taken by the save.
    Refusal branchMoved;
    // Every check before its first change passed: its record's save was asked.
    bool saving = false;
    // Its record, saved under way.
    std::optional<QUuid> begun;
    // What the last look found, at the move or once moved (written aside, read once the row ended).
    std::optional<SinceItsTurn> atTheMove;
    // What its steps said of it besides their outcome.
    bool ignoredChanged = false;
    bool leftInPlace = false;
    bool branchChanged = false;
    // Its folder passed its last check: the run went on to the next row.
    bool goneOn = false;
    // Its batch's saves (Saves).
    std::shared_ptr<Saves> saves;
};

QCoro::Task<std::optional<QString>> ClearingRun::beginAtItsTurn(std::shared_ptr<Scanner> scanner,
                                                                DeletionRecord record,
                                                                std::shared_ptr<WorktreeTurn> turn) {
    const bool again = turn->begun.has_value();
    if (!again) {
        turn->saving = true;
        turn->branchMoved = co_await turn->branchNow.result();
        if (turn->branchMoved)
            co_return Refusal(turn->branchMoved);
    }
    const QUuid id = record.id;
    // What waits for the next write goes with this one.
    const std::optional<QString> failure = co_await scanner->beginRecords({std::move(record)}, again);
    if (turn->saves)
        turn->saves->made();
    if (!failure && !again) {
        turn->begun = id;
        turn->recordBegun->resume(true);
    }
    co_return failure;
}

QCoro::Task<std::optional<QString>> ClearingRun::branchGoneSaved(std::shared_ptr<Scanner> scanner,
                                                                 DeletionRecord record,
                                                                 std::shared_ptr<WorktreeTurn> turn) {
    // The run did not go on from a row whose folder was gone already (git only forgot it).
    if (!turn->goneOn || !turn->saves)
        co_return co_await scanner->beginRecords({std::move(record)}, true);
    const quint64 change = co_await scanner->beginRecordsLater({std::move(record)});
    // A save made meanwhile may have been sent before the record was there.
    while (!turn->saves->over && !scanner->onDisk(change)) {
        const auto told = ResumeOnce<bool>::make();
        turn->saves->waiting.append(told);
        co_await told->wait();
    }
    if (!scanner->onDisk(change))
        if (const auto watch = aloneWatch.load(std::memory_order_relaxed))
            watch(!turn->saves->over);
    co_return co_await scanner->written(change);
}

QCoro::Task<DeletionOutcome> ClearingRun::endsTelling(SharedTask<DeletionOutcome> steps,
                                                      std::shared_ptr<WorktreeTurn> turn) {
    DeletionOutcome outcome = co_await steps.result();
    turn->recordBegun->resume(false);
    co_return outcome;
}

QCoro::Task<void> ClearingRun::endOf(WorktreeEnding row) {
    if (row.isValid())
        co_await row.result();
}

ClearingRun::WorktreeRow ClearingRun::clearWorktree(WorkItem row, std::shared_ptr<const Read> read,
                                                    std::function<void()> begins, WorktreeEnding before,
                                                    std::shared_ptr<Saves> saves) {
    const auto turn = std::make_shared<WorktreeTurn>();
    turn->saves = std::move(saves);
    return WorktreeRow{WorktreeEnding(worktreeSteps(std::move(row), std::move(read), std::move(begins),
                                                    std::move(before), turn)),
                       turn->checked};
}

QCoro::Task<std::optional<ClearingRun::WorktreeEnd>>
ClearingRun::worktreeSteps(WorkItem row, std::shared_ptr<const Read> read, std::function<void()> begins,
                           WorktreeEnding before, std::shared_ptr<WorktreeTurn> turn) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    // Git's list of the worktrees as the batch read it, which the row's checks take.
    std::optional<QList<GitWorktreeRecord>> listed;
    if (const auto fresh = read->fresh.constFind(row.repositoryID);
        fresh != read->fresh.cend() && !fresh->unread)
        listed = fresh->snapshot.worktrees;
    read.reset();
    const RepositoryReader::LookAside look =
        m_scanner->looksAt(row.worktreePath.value_or(row.repositoryID), m_rowToken);
    // Its branch read at its turn, beside the deleter's checks: its first change, its record's
    // save, waits for it, and a branch that moved since the review keeps the row as a refusal does.
    turn->branchNow = SharedTask<Refusal>(branchAtItsTurn(m_git, row, m_stop, look, turn->stashes));
    const auto save = [scanner = m_scanner, turn](DeletionRecord record) {
        return beginAtItsTurn(scanner, std::move(record), turn);
    };
    const auto removeAside =
        [self, original = row.worktreePath.value_or(QString())](const FolderRemoval::MovedFolder& folder) {
            self->m_scanner->removeInBackground(folder, self->m_pending, original);
        };
    WorkDeleter::RowHooks hooks;
    // One branch step at a time: the row before's first.
    hooks.branchTurn = [before] { return endOf(before); };
    // Its folder aside passed its last check: the run goes on to the next row's turn meanwhile.
    hooks.lastChecked = [turn] {
        turn->goneOn = true;
        turn->checked->resume(true);
    };
    // Read once the row's branch was (the record's save waits for it), before the move and once
    // moved.
    hooks.lastLook = [row, turn]() -> std::optional<QString> {
        turn->atTheMove = lastLookAt(row, *turn->stashes);
        if (!turn->atTheMove)
            return std::nullopt;
        return turn->atTheMove->message(row);
    };
    hooks.branchGone = [scanner = m_scanner, turn](DeletionRecord record) {
        return branchGoneSaved(scanner, std::move(record), turn);
    };
    hooks.heard = [turn](WorkDeleter::Heard heard) {
        switch (heard) {
        case WorkDeleter::Heard::ignoredChanged:
            turn->ignoredChanged = true;
            break;
        case WorkDeleter::Heard::leftInPlace:
            turn->leftInPlace = true;
            break;
        case WorkDeleter::Heard::branchChanged:
            turn->branchChanged = true;
            break;
        }
    };
    hooks.clock = m_scanner->environment().clock;
    const SharedTask<DeletionOutcome> going(
        endsTelling(SharedTask<DeletionOutcome>(WorkDeleter::perform(
                        m_git, row, row.repositoryID, m_scanner->environment().now(), m_pending, removeAside,
                        save, m_filters, std::move(listed), look, m_stop, m_clearing, std::move(hooks))),
                    turn));
    if (co_await turn->recordBegun->wait() && begins)
        begins();
    DeletionOutcome steps = co_await going.result();
    co_await turn->branchNow.result();
    turn->checked->resume(false);

    std::optional<DeletionOutcome> outcome = co_await decided(row, std::move(steps), turn);
    // The folder's size left out the ignored files found since: measured again.
    if (turn->ignoredChanged && row.worktreePath)
        m_scanner->forgetSize(*row.worktreePath);
    if (!outcome)
        co_return std::nullopt;
    // The record under way gives way to what the row removed, or to nothing: on disk with the
    // next write, as the branch rows' records; should Tallix end first, the next start reads
    // from git what the row removed (WorkDeleter::settle). Its worktree's own files as the
    // log took them.
    if (outcome->record()) {
        outcome = asLogged(*outcome, m_scanner->logged(outcome->record()->id));
        m_scanner->changeLogLater({DeletionLog::Change::finished(*outcome->record())});
    } else if (turn->begun && !outcome->isLeftForNextStart()) {
        m_scanner->changeLogLater({DeletionLog::Change::dropped(*turn->begun)});
    }
    if (outcome->kind() == DeletionOutcome::Kind::deleted)
        m_scanner->cleared(row.id);
    // One left under way stays in flight: nothing in this process settles it while its move
    // may still be made.
    const bool ends = turn->begun && !outcome->isLeftForNextStart();
    co_return WorktreeEnd{std::move(*outcome), ends ? turn->begun : std::nullopt};
}

QCoro::Task<std::optional<DeletionOutcome>> ClearingRun::decided(WorkItem row, DeletionOutcome steps,
                                                                 std::shared_ptr<const WorktreeTurn> turn) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    switch (ending(steps, *turn, m_stop.isCancelled())) {
    case Ending::asTheStepsSay:
        break;
    case Ending::stopped:
        co_return std::nullopt;
    case Ending::branchAtItsTurn:
        co_return DeletionOutcome::refused(row.displayName(), *turn->branchMoved);
    case Ending::atTheMove: {
        const SinceItsTurn found = *turn->atTheMove;
        // git says how it moved.
        const Refusal how = found.kind == SinceItsTurn::Kind::branchMoved
                                ? co_await branchAtItsTurn(m_git, row, m_stop)
                                : std::nullopt;
        co_return DeletionOutcome::refused(row.displayName(), how.value_or(found.message(row)));
    }
    case Ending::refused:
        co_return DeletionOutcome::refused(steps.name(), steps.reason());
    case Ending::branchAfterTheFolder: {
        // git says how it changed; the folder is in the record all the same.
        const Refusal how = co_await branchAtItsTurn(m_git, row, m_rowToken);
        if (!how || *how == BranchesScanner::cannotReread || m_rowToken.isCancelled())
            break;
        co_return DeletionOutcome::failed(steps.name(), WorkDeleter::folderWithoutBranch + *how,
                                          steps.record());
    }
    }
    co_return steps;
}

ClearingRun::Ending ClearingRun::ending(const DeletionOutcome& steps, const WorktreeTurn& turn,
                                        bool stopped) {
    // What removed, or may have removed, anything stands as the steps said it; a branch that changed
    // once the folder went, as git tells how.
    if (turn.branchChanged && steps.record() && steps.kind() == DeletionOutcome::Kind::failed)
        return Ending::branchAfterTheFolder;
    if (steps.record() || steps.isLeftForNextStart() || steps.kind() != DeletionOutcome::Kind::failed)
        return Ending::asTheStepsSay;
    if (!turn.begun) {
        if (stopped)
            return Ending::stopped;
        if (turn.branchMoved)
            return Ending::branchAtItsTurn;
    }
    if (turn.leftInPlace && turn.atTheMove)
        return Ending::atTheMove;
    if (!turn.saving || turn.leftInPlace)
        return Ending::refused;
    return Ending::asTheStepsSay;
}

QCoro::Task<ClearingRun::BranchesEnd> ClearingRun::clearBranches(QString repository, QList<WorkItem> rows) {
    const std::shared_ptr<ClearingRun> self = shared_from_this();
    const auto saved = std::make_shared<bool>(false);
    const auto fixedCost = std::make_shared<std::chrono::nanoseconds>(0);
    const WorkDeleter::BranchesDeletion deletion = co_await WorkDeleter::performBranches(
        m_git, rows, repository, m_scanner->environment().now(),
        [self, saved, fixedCost](QList<DeletionRecord> records) -> QCoro::Task<std::optional<QString>> {
            const auto writeFrom = std::chrono::steady_clock::now();
            // A step noted again takes the place of what was saved.
            std::optional<QString> failure =
                co_await self->m_scanner->beginRecords(std::move(records), *saved);
            *saved = *saved || !failure;
            *fixedCost += std::chrono::steady_clock::now() - writeFrom;
            co_return failure;
        },
        m_scanner->looksAt(repository, m_rowToken), m_clearing);
    BranchesEnd result;
    result.fixedCost = *fixedCost + deletion.fixedCost;
    // The records under way give way to what was deleted, or to nothing (one keeping the
    // step's note where a git may have left its locks): on disk with the next write, and
    // meanwhile settled by git's answer should Tallix end first.
    QList<DeletionLog::Change> changes;
    QSet<QUuid> ends;
    if (deletion.keptUnderWay) {
        changes.append(DeletionLog::Change::finished(*deletion.keptUnderWay));
        ends.insert(deletion.keptUnderWay->id);
    }
    for (qsizetype k = 0; k < rows.size(); ++k) {
        const DeletionOutcome& outcome = deletion.outcomes[k];
        // Gone, said or not: its record is what brings it back.
        if (outcome.record()) {
            changes.append(DeletionLog::Change::finished(*outcome.record()));
            ends.insert(outcome.record()->id);
            m_scanner->cleared(rows[k].id);
        }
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
        m_scanner->changeLogLater(std::move(changes));
    result.outcomes = deletion.outcomes;
    co_return result;
}

} // namespace tallix
