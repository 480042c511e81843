// What a clearing cut short comes to at the next start, read from git and from what its noted
// step's git left.
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorkDeleterSteps.h"

#include "core/async/RunOnPool.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/clearing/WorktreeOwnFiles.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/RefLog.h"
#include "core/git/reading/WorktreeList.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QMap>

#include <algorithm>

namespace tallix::WorkDeleter {

namespace {

// No git is started where it could not read the repository's worktree records, nor where the look
// at them got no answer.
QCoro::Task<bool> gitMayRun(const QString& repository, const RepositoryReader::LookAside& look) {
    const std::optional<std::optional<QString>> refused = co_await RepositoryReader::lookWith(
        look, [repository] { return WorktreeRecords::refusal(repository); });
    co_return refused && !*refused;
}

// Whether a branch found at another tip than the one its record names was deleted and made again
// since, as git says: its ref's log where that tells (git deletes a ref's log with the ref); else
// its history: with the recorded tip in it, it may have moved on, never deleted, and holds that
// work; without, the record keeps the only name of it.
enum class Since {
    movedOn,   // never deleted, or as good as: the record says it stayed
    madeAgain, // deleted and made again: the record keeps the recorded tip
    noAnswer,  // git or the disk gave no answer now: the next start asks again
};

QCoro::Task<Since> since(const GitClient& git, const QString& repository, const QString& branch,
                         const QString& recorded, const QString& current,
                         const RepositoryReader::LookAside& look) {
    const std::optional<RefLog::Says> log =
        co_await RepositoryReader::lookWith(look, [repository, branch, recorded, current] {
            return RefLog::of(repository, branch, recorded, current);
        });
    if (!log)
        co_return Since::noAnswer;
    if (*log != RefLog::Says::cantTell)
        co_return *log == RefLog::Says::heldIt ? Since::movedOn : Since::madeAgain;
    const CommandOutput ancestry =
        co_await git.run(repository,
                         {QStringLiteral("merge-base"), QStringLiteral("--is-ancestor"),
                          QStringLiteral("--end-of-options"), recorded, current},
                         gitTimeout);
    if (ancestry.timedOut || ancestry.refusal || ancestry.status < 0)
        co_return Since::noAnswer;
    // Not in it, or no such commit any more: the record stays.
    co_return ancestry.status == 0 ? Since::movedOn : Since::madeAgain;
}

// The settings of gone branches that a clearing left (settingsLeft) go now, per repository in one
// step noted first in one of its records. A branch made again since keeps the section it finds.
QCoro::Task<void> forgetLeftSettings(const GitClient& git, Settled& result, const NoteSettling& note,
                                     const LooksAt& looksAt) {
    QMap<QString, QList<qsizetype>> byRepository;
    for (qsizetype i = 0; i < result.settled.size(); ++i) {
        const std::optional<DeletionRecord>& record = result.settled[i];
        if (record && record->settingsLeft && record->branchWasDeleted && record->branch &&
            !record->restoring && !record->underWay)
            byRepository[record->repositoryDirectory].append(i);
    }
    for (auto group = byRepository.cbegin(); group != byRepository.cend(); ++group) {
        const QString& repository = group.key();
        const RepositoryReader::LookAside look =
            looksAt ? looksAt(repository) : RepositoryReader::LookAside();
        if (!co_await gitMayRun(repository, look))
            continue;
        const std::optional<QHash<QString, QString>> tips = co_await steps::branchTips(git, repository);
        if (!tips)
            continue;
        QStringList gone;
        QList<qsizetype> going;
        for (const qsizetype i : group.value()) {
            DeletionRecord& record = *result.settled[i];
            if (tips->contains(*record.branch)) {
                record.settingsLeft = false;
            } else {
                gone.append(*record.branch);
                going.append(i);
            }
        }
        if (gone.isEmpty() || !note)
            continue;
        // One record holds the step's note (the config's lock its git may take): one whose own
        // note is dealt with. While every one waits for its locks, so does the removal.
        const auto free =
            std::find_if(going.cbegin(), going.cend(), [&](qsizetype i) { return !result.settled[i]->step; });
        if (free == going.cend())
            continue;
        const qsizetype holder = *free;
        struct Planned {
            SettingsRemoval::Plan plan;
            bool busy = false;
        };
        const std::optional<Planned> planned = co_await RepositoryReader::lookWith(look, [repository, gone] {
            Planned found{SettingsRemoval::plan(repository, gone)};
            found.busy = LeftLocks::firstThere({found.plan.lock.path}).has_value();
            return found;
        });
        if (!planned || planned->busy)
            continue;
        const SettingsRemoval::Plan& plan = planned->plan;
        // Each record keeps its section with what the removal takes of it now: on disk with the
        // step's note before it goes.
        std::optional<QHash<QString, QList<BranchSetting>>> now = plan.settings;
        if (!now)
            now = co_await steps::branchSettings(git, repository, gone, gitTimeout);
        if (!now)
            continue;
        StepNote step = StepNote::begin(QStringLiteral("settings"), steps::branchesStepTime, {plan.lock});
        QList<std::pair<DeletionRecord, DeletionRecord>> notes;
        QList<qsizetype> noted;
        for (const qsizetype i : std::as_const(going)) {
            DeletionRecord record = *result.settled[i];
            const QList<BranchSetting> section = steps::keptWith(record.settings, now->value(*record.branch));
            if (i != holder && record.settings == section)
                continue;
            record.settings = section;
            if (i == holder)
                record.step = step;
            notes.append({result.seen[i], record});
            noted.append(i);
        }
        if (!co_await note(notes))
            continue;
        for (qsizetype k = 0; k < noted.size(); ++k) {
            const qsizetype i = noted[k];
            result.seen[i] = notes[k].second;
            result.settled[i]->settings = notes[k].second.settings;
        }
        const auto renote = [&](StepNote::Lock lock) -> QCoro::Task<bool> {
            StepNote renoted = step;
            renoted.locks = {std::move(lock)};
            DeletionRecord record = result.seen[holder];
            record.step = renoted;
            if (!co_await note({{result.seen[holder], record}}))
                co_return false;
            result.seen[holder] = std::move(record);
            step = std::move(renoted);
            co_return true;
        };
        const steps::SettingsRemoved removal =
            co_await steps::removeSettings(git, plan, steps::StepTime(steps::branchesStepTime), look, renote);
        for (const qsizetype i : std::as_const(going))
            if (removal.removed.contains(*result.settled[i]->branch))
                result.settled[i]->settingsLeft = false;
        // A git Tallix ended at its time-out may have left the lock: the note stays for the next
        // start.
        if (removal.locksMayStay)
            result.settled[holder]->step = step;
    }
}

} // namespace

QCoro::Task<Settled> settleMany(GitClient git, QList<DeletionRecord> records, NoteSettling note,
                                LooksAt looksAt) {
    const auto lookFor = [&looksAt](const QString& repository) {
        return looksAt ? looksAt(repository) : RepositoryReader::LookAside();
    };
    Settled result{records, QList<std::optional<DeletionRecord>>(records.size())};
    QList<std::optional<DeletionRecord>>& settled = result.settled;
    // Branch records under way, by repository: one read of its branches settles them all.
    QMap<QString, QList<qsizetype>> branchesOnly;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const DeletionRecord& record = records[i];
        if (!record.restoring && record.underWay && !record.worktreePath && record.branchWasDeleted &&
            record.branch)
            branchesOnly[record.repositoryDirectory].append(i);
        else
            settled[i] = co_await settle(git, record, lookFor(record.repositoryDirectory));
    }
    for (auto group = branchesOnly.cbegin(); group != branchesOnly.cend(); ++group) {
        // The locks the batch's killed git left go first (one record holds its note), so that
        // git reads the branches as they are.
        const RepositoryReader::LookAside look = lookFor(group.key());
        QHash<qsizetype, DeletionRecord> stepsLeft;
        for (const qsizetype i : group.value())
            if (records[i].step)
                stepsLeft.insert(i, co_await settledStep(records[i], look));
        const bool readable = co_await gitMayRun(group.key(), look);
        const std::optional<QHash<QString, QString>> tips =
            readable ? co_await steps::branchTips(git, group.key()) : std::nullopt;
        for (const qsizetype i : group.value()) {
            DeletionRecord record = stepsLeft.value(i, records[i]);
            // Git can't tell now: the next start asks again.
            if (!tips) {
                settled[i] = record;
                continue;
            }
            // Deleted, as its record said before its settings went: what has its name now, at its
            // tip or on its work, is a branch made again.
            const auto tip = record.branchGone ? tips->cend() : tips->constFind(*record.branch);
            // At another tip, git tells whether it moved on or was made again.
            Since then = Since::madeAgain;
            if (tip != tips->cend() && record.tip && *tip != *record.tip)
                then = co_await since(git, group.key(), *record.branch, *record.tip, *tip, look);
            if (then == Since::noAnswer) {
                settled[i] = record;
                continue;
            }
            // Still at its tip, or never deleted: nothing was removed, and the record goes, unless
            // it waits for its note's locks. A branch made again under that name is another
            // branch: the record keeps the tip that only it names now.
            if (tip != tips->cend() && record.tip && (*tip == *record.tip || then == Since::movedOn)) {
                if (record.step)
                    settled[i] = record;
                continue;
            }
            record.underWay = false;
            record.branchGone = false;
            record.heldBy.reset();
            settled[i] = std::move(record);
        }
    }
    co_await forgetLeftSettings(git, result, note, looksAt);
    co_return result;
}

QCoro::Task<DeletionRecord> settledStep(DeletionRecord record, RepositoryReader::LookAside look) {
    if (!record.step)
        co_return record;
    const std::optional<QList<LeftLocks::Judged>> judged = co_await RepositoryReader::lookWith(
        look, [step = *record.step, repository = record.repositoryDirectory] {
            return LeftLocks::settle(step, repository);
        });
    // Its disk gave no answer: the note stays for a later try.
    if (!judged)
        co_return record;
    if (std::none_of(judged->cbegin(), judged->cend(),
                     [](const LeftLocks::Judged& lock) { return LeftLocks::passing(lock.fate); }))
        record.step.reset();
    co_return record;
}

QCoro::Task<std::optional<DeletionRecord>> settle(GitClient git, DeletionRecord record,
                                                  RepositoryReader::LookAside look) {
    if (record.restoring || (!record.underWay && !record.step))
        co_return record;
    // The locks its killed git left go first; one that stays for now keeps the note.
    record = co_await settledStep(std::move(record), look);
    const bool locksStay = record.step.has_value();
    if (!record.underWay)
        co_return record;
    if (!co_await gitMayRun(record.repositoryDirectory, look))
        co_return record;
    bool worktreeGone = false;
    if (record.worktreePath) {
        const std::variant<bool, CommandOutput> listed = co_await WorktreeList::found(
            git, record.repositoryDirectory, gitTimeout, {},
            [path = *record.worktreePath](const QList<GitWorktreeRecord>& worktrees) {
                return GitParsing::firstNaming(worktrees, path).has_value();
            });
        if (!std::holds_alternative<bool>(listed))
            co_return record;
        worktreeGone = !std::get<bool>(listed);
        // What git's removal of its record, cut short, left of it goes as that removal would.
        if (worktreeGone && record.worktreeRecord)
            co_await runOnPool(
                [repository = record.repositoryDirectory, made = *record.worktreeRecord,
                 at = record.deletedAt] { WorktreeOwnFiles::finishRemoval(repository, made, at); });
    }
    // Deleted, as its record said before its settings went: what has its name now is a branch made
    // again.
    bool branchGone = record.branchWasDeleted && record.branch && record.branchGone;
    if (record.branchWasDeleted && record.branch && !branchGone) {
        const auto [state, tip] =
            co_await detail::branchState(git, record.repositoryDirectory, *record.branch);
        if (state == detail::RefState::unknown)
            co_return record;
        // A branch made again under that name is another branch: the record keeps the tip
        // that only it names now. One that moved on was never deleted.
        branchGone = state == detail::RefState::missing || !record.tip;
        if (!branchGone && tip != *record.tip) {
            const Since then =
                co_await since(git, record.repositoryDirectory, *record.branch, *record.tip, tip, look);
            if (then == Since::noAnswer)
                co_return record;
            branchGone = then == Since::madeAgain;
        }
    }
    // Nothing removed: the record goes, unless it waits for its locks.
    if (!worktreeGone && !branchGone)
        co_return locksStay ? std::optional(record) : std::nullopt;
    if (!worktreeGone) {
        record.worktreePath.reset();
        record.worktreeFiles.reset();
        record.worktreeFilesNotKept.clear();
    }
    record.branchWasDeleted = branchGone;
    if (!branchGone) {
        record.settings.reset();
        record.settingsLeft = false;
    }
    record.underWay = false;
    record.branchGone = false;
    record.heldBy.reset();
    co_return record;
}

} // namespace tallix::WorkDeleter
