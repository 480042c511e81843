// The scanner's side of the deletion log: its changes written in order, the records a clearing or
// a Restore claims, and the settling of what an earlier run left under way.
#include "core/async/Detached.h"
#include "core/async/RunOnPool.h"
#include "core/branches/BranchesScannerState.h"
#include "core/branches/DeletionLog.h"
#include "core/branches/DeletionLogFile.h"
#include "core/files/ProcessMark.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkRestorer.h"
#include "core/system/AppPaths.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>

namespace tallix {

namespace {

// Whether the cap may have dropped the record from the log: old enough, and the log full.
bool mayHaveBeenLetGo(const QList<DeletionRecord>& log, const DeletionRecord& record, const QDateTime& now) {
    const qint64 kept = qint64(std::chrono::milliseconds(DeletionLog::keptAtLeast).count());
    if (record.deletedAt.isValid() && record.deletedAt.msecsTo(now) < kept)
        return false;
    return std::count_if(log.cbegin(), log.cend(), [](const DeletionRecord& other) {
               return !other.underWay && !other.restoring;
           }) >= DeletionLog::cap;
}

// Whether a worktree's record, left under way by an ended clearing and settled as a removal, says
// what another clearing's finished record already says: that one removed the same worktree, at the
// same tip with the same branch and settings, once this one's was begun (a second Tallix, at its
// turn while this one's row waited for its move). This one's would list it twice, and its Restore
// finds the other's folder back at the place.
bool removedByAnother(const DeletionRecord& settled, const DeletionRecord& begun,
                      const QList<DeletionRecord>& log) {
    if (!begun.underWay || !begun.worktreePath || settled.underWay ||
        settled.worktreePath != begun.worktreePath)
        return false;
    return std::any_of(log.cbegin(), log.cend(), [&](const DeletionRecord& other) {
        return other.id != settled.id && other.clearing != settled.clearing && !other.underWay &&
               !other.restoring && other.repositoryDirectory == settled.repositoryDirectory &&
               other.worktreePath == settled.worktreePath && other.tip == settled.tip &&
               other.branch == settled.branch && other.branchWasDeleted == settled.branchWasDeleted &&
               other.upstream == settled.upstream && other.settings == settled.settings &&
               other.deletedAt >= begun.deletedAt;
    });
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
                            writes = logWrites, order, upTo, now, writeAlways]() -> Result {
            const std::lock_guard guard(writes->lock);
            // A later write, holding these changes too, is on disk already: this one would
            // bring back what that one replaced.
            if (order < writes->written)
                return {true, {}};
            DeletionLogFile::Changed changed = DeletionLogFile::change(file, sent, now, writeAlways, bound);
            if (!changed.failure) {
                writes->written = order;
                writes->changed = std::max(writes->changed, upTo);
            }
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

void BranchesScanner::State::changeLogLater(QList<DeletionLog::Change> changes) {
    setDeletions(DeletionLog::applied(deletions, changes, environment.now()));
    for (DeletionLog::Change& change : changes)
        unsavedChanges.append({++logChanges, std::move(change)});
    // The process may end before any next write.
    if (logAsItChanges)
        runDetached(writeUnsaved(), "writing the deletion log");
}

bool BranchesScanner::State::onDisk(quint64 change) const {
    const std::lock_guard guard(logWrites->lock);
    return logWrites->changed >= change;
}

QCoro::Task<std::optional<QString>> BranchesScanner::State::written(quint64 change) {
    const std::shared_ptr<State> self = shared_from_this();
    if (onDisk(change))
        co_return std::nullopt;
    // Overtaken, a later write took it.
    co_return (co_await changeLog({})).failure;
}

QCoro::Task<void> BranchesScanner::State::writeUnsaved() {
    const std::shared_ptr<State> self = shared_from_this();
    if (!unsavedChanges.isEmpty())
        co_await changeLog({});
}

QSet<QUuid>& BranchesScanner::State::recordsInFlight() {
    static QSet<QUuid> ids;
    return ids;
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
            !step.recordsBefore && saved->made == step.made && saved->withoutBranch == step.withoutBranch &&
            saved->detached == step.detached && saved->begunAt <= step.begunAt &&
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
    // step whose locks stayed, or whose branch's settings are still to go, is settled again.
    for (const DeletionRecord& record : std::as_const(deletions))
        if ((record.underWay || (record.restoring && !record.unfinishedBecause) ||
             (!record.restoring && (record.step || record.settingsLeft))) &&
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
        auto done = qScopeGuard([id = record.id] { recordsInFlight().remove(id); });
        DeletionRecord seen = record;
        // Finishing a restore changes what git has: this process claims it first, so that
        // no other finishes it at the same time.
        seen.heldBy = co_await runOnPool([self] { return self->ownMark(); });
        if (!(co_await claim(seen)).taken)
            continue;
        const auto noted = std::make_shared<DeletionRecord>(seen);
        // Its looks bounded as a clearing's: a disk that stopped answering costs one bound, and
        // the question to it, for every record there.
        const CancelToken token;
        const Registration registration(this, token);
        const WorkRestorer::Settled settled =
            co_await WorkRestorer::settle(git, seen, noteSteps(noted), [self, token](const QString& path) {
                return self->looksAt(path, token);
            });
        // A look there may still be made: the record stays as the log holds it, under this
        // process's claim, and in flight; the next start takes it up.
        if (settled.leftForNextStart) {
            done.dismiss();
            continue;
        }
        // Its steps were noted in the log meanwhile: what the log holds now is what settles.
        seen = *noted;
        // Git can't tell now: the next start asks again.
        if (settled.record == seen)
            continue;
        changes.append(DeletionLog::Change::settled(seen, settled.record));
    }
    underWay.removeIf([](const DeletionRecord& record) { return recordsInFlight().contains(record.id); });
    if (!underWay.isEmpty()) {
        for (const DeletionRecord& record : std::as_const(underWay))
            recordsInFlight().insert(record.id);
        const auto done = qScopeGuard([underWay] {
            for (const DeletionRecord& record : underWay)
                recordsInFlight().remove(record.id);
        });
        // A step the settling takes (the settings of gone branches) is noted on disk before it. Its
        // looks into each repository's git folder are bounded as a scan's; the scanner's end stops
        // them.
        const CancelToken token;
        const Registration registration(this, token);
        const WorkDeleter::Settled settled = co_await WorkDeleter::settleMany(
            git, underWay,
            [self](QList<std::pair<DeletionRecord, DeletionRecord>> notes) -> QCoro::Task<bool> {
                QList<DeletionLog::Change> noted;
                for (auto& [seen, record] : notes)
                    noted.append(DeletionLog::Change::settled(std::move(seen), std::move(record)));
                co_return !(co_await self->changeLog(std::move(noted), false, true)).failure;
            },
            [self, token](const QString& repository) { return self->looksAt(repository, token); });
        for (qsizetype i = 0; i < underWay.size(); ++i) {
            std::optional<DeletionRecord> record = settled.settled[i];
            if (record && removedByAnother(*record, underWay[i], deletions))
                record.reset();
            if (record != settled.seen[i])
                changes.append(DeletionLog::Change::settled(settled.seen[i], std::move(record)));
        }
    }
    if (!changes.isEmpty())
        co_await changeLog(std::move(changes));
}

} // namespace tallix
