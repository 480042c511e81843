// The scanner's Restore of a cleared row from its record.
#include "core/async/RunOnPool.h"
#include "core/branches/BranchesScannerState.h"
#include "core/branches/DeletionLog.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkRestorer.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QScopeGuard>

#include <algorithm>

namespace tallix {

QCoro::Task<RestoreOutcome> BranchesScanner::State::undo(DeletionRecord record, bool more) {
    const std::shared_ptr<State> self = shared_from_this();
    if (!environment.git)
        co_return RestoreOutcome::failed(gitMissing);
    // The log written below must start from the one on disk, never from nothing.
    co_await loadPersistedState();
    if (recordsInFlight().contains(record.id))
        co_return RestoreOutcome::failed(beingRestored);
    // Each look of the restore's, on its disk's lane, bounded as a clearing's; the scanner's end
    // stops them.
    const CancelToken token;
    const Registration registration(this, token);
    const WorkRestorer::LooksAt looks = [self, token](const QString& path) {
        return self->looksAt(path, token);
    };
    // Git's add and branch read the repository's worktree records.
    const std::optional<std::optional<QString>> refused = co_await lookAt(
        record.repositoryDirectory,
        [repository = record.repositoryDirectory] { return WorktreeRecords::refusal(repository); }, token);
    if (!refused)
        co_return RestoreOutcome::failed(
            QStringLiteral("Its disk didn't answer Tallix in time, so nothing was restored."));
    if (*refused)
        co_return RestoreOutcome::failed(**refused);
    recordsInFlight().insert(record.id);
    auto done = qScopeGuard([id = record.id] { recordsInFlight().remove(id); });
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
        co_await WorkRestorer::restore(*environment.git, asked, noteSteps(current), looks);
    RestoreOutcome outcome = restored.outcome;
    // A look its disk never answered may still be made: the record stays as the log holds it,
    // restoring under this process's claim, and in flight, so that nothing in this process takes
    // it up again; the next start does.
    if (restored.leftForNextStart) {
        done.dismiss();
        co_return outcome;
    }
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
    // Back without the branch the clearing deleted, whose name another has: the record becomes that
    // branch's, in its place. Until this is on disk the log holds the claim with its last note,
    // from which the next start comes to the same.
    const DeletionLog::Change end = restored.stays ? DeletionLog::Change::replaced(*restored.stays)
                                                   : DeletionLog::Change::dropped(record.id);
    if (more) {
        changeLogLater({end});
        co_return outcome;
    }
    if ((co_await changeLog({end})).failure)
        outcome = RestoreOutcome::restoredPartly(
            outcome.sentence().isEmpty() ? cannotSaveRestore : outcome.sentence() + u' ' + cannotSaveRestore);
    co_return outcome;
}

} // namespace tallix
