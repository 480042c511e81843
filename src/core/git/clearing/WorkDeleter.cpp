#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorkDeleterSteps.h"
#include "core/git/reading/ConfigFiles.h"

#include "core/async/RunOnPool.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/reading/GitOperation.h"
#include "core/git/reading/ParsedAnswer.h"

#include <QUuid>

#include <utility>

namespace tallix::WorkDeleter {

using detail::couldNot;
using detail::RefState;

namespace steps {

QCoro::Task<std::optional<QString>> saveUnderWay(const BeforeChange& beforeChange, DeletionRecord record) {
    if (!beforeChange)
        co_return std::nullopt;
    record.underWay = true;
    const std::optional<QString> unsaved = co_await beforeChange(std::move(record));
    if (!unsaved)
        co_return std::nullopt;
    co_return QStringLiteral("Tallix couldn't save its record before clearing it, so it was left alone. ") +
        sentence(*unsaved);
}

QCoro::Task<std::optional<BranchHold>> holdNow(const QString& repository, const QString& branch,
                                               const RepositoryReader::LookAside& look) {
    const std::optional<std::optional<BranchHold>> held = co_await RepositoryReader::lookWith(
        look, [repository, branch] { return GitOperations::branchesHeld(repository).of(branch); });
    if (!held)
        co_return BranchHold{GitOperation::cannotTell, std::nullopt, std::nullopt};
    co_return *held;
}

DeletionRecord recordOf(const WorkItem& item, const QString& repository, const QDateTime& now) {
    DeletionRecord record;
    record.id = QUuid::createUuid();
    record.repositoryDirectory = repository;
    record.repositoryName = item.repositoryName;
    record.displayName = item.displayName();
    record.branch = item.branch;
    record.tip = item.tip;
    record.upstream = item.upstream;
    record.deletedAt = now;
    return record;
}

} // namespace steps

using steps::BranchDeletion;
using steps::HeldFolder;
using steps::NotedDeletion;
using steps::StepTime;
using steps::WorktreeRemoval;
using steps::worktreeRowStepTime;

QString sentence(QString reason) {
    while (!reason.isEmpty() && reason.back().isSpace())
        reason.chop(1);
    if (!reason.isEmpty() && !QStringLiteral(".!?\u2026").contains(reason.back()))
        reason += u'.';
    return reason;
}

QString failureText(const CommandOutput& output, const QString& doing) {
    // No git failed: Tallix's own reason is the whole story.
    if (output.refusal)
        return *output.refusal;
    if (output.timedOut)
        return QStringLiteral("Git took too long to ") + doing + u'.';
    const QStringList lines = output.errorText().split(u'\n', Qt::SkipEmptyParts);
    return couldNot(doing,
                    lines.isEmpty() ? QStringLiteral("No details from Git.") : lines.first().trimmed());
}

QCoro::Task<DeletionOutcome> perform(GitClient git, WorkItem item, QString repository, QDateTime now,
                                     PendingRemovals pending, HandOff handOff, BeforeChange beforeChange,
                                     FilterAnswers filters, std::optional<QList<GitWorktreeRecord>> listed,
                                     RepositoryReader::LookAside look, CancelToken stop,
                                     std::optional<QUuid> clearing, RowHooks hooks) {
    const QString name = item.displayName();
    if (stop.isCancelled())
        co_return DeletionOutcome::failed(name, stoppedBeforeChange, std::nullopt);
    DeletionRecord record = steps::recordOf(item, repository, now);
    record.clearing = clearing;

    const bool deletesBranch = item.branch && item.tip && item.status() != WorkStatus::folderGone;
    // Under way, the record says what the clearing goes on to remove.
    DeletionRecord underWay = record;
    underWay.branchWasDeleted = deletesBranch;

    bool begun = false;
    std::optional<HeldFolder> moved;
    std::optional<NotedDeletion> notedDeletion;
    std::optional<steps::DeletionPlan> plan;
    if (deletesBranch) {
        plan = co_await steps::branchDeletionPlan(repository, *item.branch, *item.tip, look);
        if (!plan)
            co_return DeletionOutcome::failed(name, WorkRules::diskRefusal(), std::nullopt);
        // The branch's whole section of the config, kept in the record before anything changes:
        // git that can't read the config deletes no branch either.
        std::optional<QHash<QString, QList<BranchSetting>>> settings = plan->settings.settings;
        if (!settings)
            settings = co_await steps::branchSettings(git, repository, {*item.branch}, gitTimeout);
        if (!settings)
            co_return DeletionOutcome::failed(
                name, QStringLiteral("Git couldn't read the branch's settings, so it was left alone."),
                std::nullopt);
        record.settings = settings->value(*item.branch);
        // An empty section goes too, as git's own branch deletion takes it.
        record.settingsLeft = !record.settings->isEmpty() || plan->settings.sectionOf(*item.branch);
        underWay.settings = record.settings;
        underWay.settingsLeft = record.settingsLeft;
    }
    if (item.worktreePath && deletesBranch) {
        notedDeletion.emplace(
            NotedDeletion{StepNote::begin(QStringLiteral("delete"), worktreeRowStepTime, plan->locks),
                          StepTime(worktreeRowStepTime)});
        underWay.step = notedDeletion->step;
    }
    if (item.worktreePath) {
        WorktreeRemoval removal = co_await steps::removeWorktree(
            git, repository, *item.worktreePath, item.facts, item.branch, item.tip,
            item.ignoredFiles ? std::optional(IgnoredEntries::Reviewed{*item.ignoredFiles, item.ignoredLook})
                              : std::nullopt,
            pending, beforeChange, underWay, filters, std::move(listed), look, stop, hooks);
        if (removal.leftForNextStart)
            co_return DeletionOutcome::leftForNextStart(name, *removal.failure);
        if (removal.leftInPlace && hooks.heard)
            hooks.heard(Heard::leftInPlace);
        if (removal.failure)
            co_return DeletionOutcome::failed(name, *removal.failure, std::nullopt);
        begun = true;
        // The folder is restorable only when there was one.
        if (removal.moved) {
            moved.emplace(std::move(*removal.moved));
            record.worktreePath = item.worktreePath;
            record.worktreeFiles = removal.ownFiles.files;
            record.worktreeFilesNotKept = removal.ownFiles.notKept;
            record.worktreeRecord = removal.record;
        }
        // Git let go of it: the folder is the hand-off's from here, whatever the branch's step does.
        if (moved && handOff) {
            handOff(moved->folder());
            moved->handedOver();
            moved.reset();
        }
    }

    std::optional<QString> branchFailure;
    bool branchChanged = false;
    bool branchUnknown = false;
    std::optional<QString> settingsStay;
    if (deletesBranch && hooks.branchTurn)
        co_await hooks.branchTurn();
    if (deletesBranch) {
        // Under way with the step noted, which a worktree's record then was not yet.
        DeletionRecord noted = underWay;
        if (begun) {
            noted.worktreePath = record.worktreePath;
            noted.worktreeFiles = record.worktreeFiles;
            noted.worktreeFilesNotKept = record.worktreeFilesNotKept;
            noted.worktreeRecord = record.worktreeRecord;
        }
        const BranchDeletion deletion =
            co_await steps::deleteBranch(git, repository, *item.branch, *item.tip, beforeChange, noted,
                                         notedDeletion, look, plan, hooks.branchGone);
        // What Tallix took out of the config no answer about its filters reads.
        if (deletion.configChanged) {
            const auto [before, after] = co_await runOnPool([change = *deletion.configChanged] {
                return std::pair{ConfigFiles::digestOf(*change.expected),
                                 ConfigFiles::digestOf(change.bytes)};
            });
            filters.ownChange(SettingsRemoval::configOf(repository), before, after);
        }
        branchFailure = deletion.failure;
        branchChanged = deletion.changed;
        branchUnknown = deletion.unknown;
        settingsStay = deletion.settingsStay;
        record.branchWasDeleted = deletion.deleted;
        if (!deletion.deleted) {
            record.settings.reset();
            record.settingsLeft = false;
        } else if (deletion.settingsRemoved || !deletion.failure) {
            // What the removal took, as read right before it.
            if (deletion.settings)
                record.settings = deletion.settings;
            record.settingsLeft =
                !deletion.settingsRemoved && (record.settingsLeft || deletion.settingsStay.has_value());
        } else {
            // Gone as a worktree took it again: its settings stay for the branch it may be made as.
            record.settingsLeft = false;
        }
        // Dealt with at the next start, as a clearing cut short is.
        record.step = deletion.locksLeft;
    }
    if (moved) {
        const FolderRemoval::MovedFolder folder = moved->folder();
        moved->handedOver();
        co_await runOnPool([pending, folder] {
            if (FolderRemoval::deleteTree(folder.path, folder.inode))
                pending.remove(folder.path);
            pending.release(folder.path);
        });
    }

    // Whether git deleted the branch can't be told: the record stays under way for the next start.
    if (branchUnknown)
        co_return DeletionOutcome::leftForNextStart(name, *branchFailure);
    if (branchFailure) {
        // A branch row removed nothing unless its branch is gone; a worktree row's folder can still
        // come back.
        std::optional<DeletionRecord> kept;
        if (item.worktreePath || record.branchWasDeleted)
            kept = record;
        // Its folder went all the same: what stayed is its branch alone.
        if (record.worktreePath && !record.branchWasDeleted) {
            if (branchChanged && hooks.heard)
                hooks.heard(Heard::branchChanged);
            co_return DeletionOutcome::failed(name, folderWithoutBranch + sentence(*branchFailure),
                                              std::move(kept));
        }
        co_return DeletionOutcome::failed(name, *branchFailure, std::move(kept));
    }
    // Gone, but said where its settings stay: they are left for the next start.
    if (settingsStay)
        co_return DeletionOutcome::failed(name, steps::settingsStay(*settingsStay), std::move(record));
    co_return DeletionOutcome::deleted(std::move(record));
}

namespace detail {

QString couldNot(const QString& doing, const QString& reason) {
    return QStringLiteral("Git couldn't ") + doing + QStringLiteral(": ") + reason;
}

QCoro::Task<std::pair<RefState, QString>> branchState(const GitClient& git, const QString& repository,
                                                      const QString& branch) {
    // Not rev-parse, which follows a symbolic ref: another name of a branch, made since under this
    // name, is not the branch.
    const QString refname = QStringLiteral("refs/heads/") + branch;
    CommandOutput listed =
        co_await git.run(repository,
                         {QStringLiteral("for-each-ref"),
                          QStringLiteral("--format=%(refname)%00%(objectname)%00%(symref)"), refname},
                         gitTimeout);
    if (!listed.usable())
        co_return std::pair{RefState::unknown, QString()};
    co_return co_await parsedAnswer(std::move(listed.standardOutput), [refname](const QByteArray& bytes) {
        // The pattern also lists the refs below it: only the line of the name itself counts.
        for (const QByteArray& line : bytes.split('\n')) {
            const QList<QByteArray> fields = line.split('\0');
            if (fields.size() == 3 && QString::fromUtf8(fields[0]) == refname && fields[2].isEmpty())
                return std::pair{RefState::at, QString::fromLatin1(fields[1])};
        }
        return std::pair{RefState::missing, QString()};
    });
}

} // namespace detail

} // namespace tallix::WorkDeleter
