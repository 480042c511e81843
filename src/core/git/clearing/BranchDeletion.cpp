// The deletion of branches: a batch's branch rows in one ref transaction, a worktree row's branch
// after its folder.
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorkDeleterSteps.h"

#include "core/async/RunOnPool.h"
#include "core/files/OutsideFile.h"
#include "core/files/PathState.h"
#include "core/git/WorkRules.h"
#include "core/git/clearing/GitStepLocks.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/ParsedAnswer.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QDir>
#include <QSet>

#include <algorithm>
#include <utility>

namespace tallix::WorkDeleter {

namespace steps {

using detail::branchState;
using detail::RefState;

QCoro::Task<QList<StepNote::Lock>> branchDeletionLocks(QString repository, QString branch, QString tip) {
    co_return co_await runOnPool(
        [repository, branch, tip] { return GitStepLocks::branchDeletion(repository, branch, tip); });
}

QCoro::Task<BranchDeletion> deleteBranch(const GitClient& git, const QString& repository,
                                         const QString& branch, const QString& expectedTip,
                                         const BeforeChange& beforeChange, DeletionRecord underWay,
                                         std::optional<NotedDeletion> noted) {
    // A note no git follows goes from the record at once: it proves nothing its own.
    const auto unnoted = [&]() -> QCoro::Task<void> {
        if (noted) {
            underWay.step.reset();
            co_await saveUnderWay(beforeChange, underWay);
        }
    };
    const auto [state, tip] = co_await branchState(git, repository, branch);
    if (state != RefState::at || tip != expectedTip) {
        co_await unnoted();
        co_return BranchDeletion{branchChanged, false};
    }
    const QList<StepNote::Lock> locks = co_await branchDeletionLocks(repository, branch, expectedTip);
    const bool notedBefore = noted && noted->step.locks == locks && noted->time.left() == gitTimeout;
    const StepNote step =
        notedBefore ? noted->step : StepNote::begin(QStringLiteral("delete"), gitTimeout, locks);
    if (const std::optional<QString> there =
            co_await runOnPool([paths = step.lockPaths()] { return LeftLocks::firstThere(paths); })) {
        co_await unnoted();
        co_return BranchDeletion{LeftLocks::busy(*there), false};
    }
    if (!notedBefore) {
        underWay.step = step;
        if (std::optional<QString> unsaved = co_await saveUnderWay(beforeChange, underWay)) {
            co_await unnoted();
            co_return BranchDeletion{unsaved, false};
        }
    }
    const CommandOutput deleted = co_await git.run(
        repository, {QStringLiteral("branch"), QStringLiteral("-D"), QStringLiteral("--"), branch},
        gitTimeout);
    const std::optional<StepNote> locksLeft = deleted.timedOut ? std::optional(step) : std::nullopt;
    if (deleted.usable())
        co_return BranchDeletion{std::nullopt, true, locksLeft};
    // Git may have removed the ref before it failed or ran out of time: then the record must
    // still bring the branch back.
    const std::pair<RefState, QString> after = co_await branchState(git, repository, branch);
    if (after.first == RefState::missing)
        co_return BranchDeletion{std::nullopt, true, locksLeft};
    co_return BranchDeletion{failureText(deleted, deleteTheBranch), false, locksLeft};
}

QCoro::Task<std::optional<QHash<QString, QString>>> branchTips(const GitClient& git,
                                                               const QString& repository) {
    CommandOutput listed =
        co_await git.run(repository,
                         {QStringLiteral("for-each-ref"), QStringLiteral("--format=%(objectname) %(refname)"),
                          QStringLiteral("refs/heads/")},
                         gitTimeout);
    if (!listed.usable())
        co_return std::nullopt;
    co_return co_await parsedAnswer(std::move(listed.standardOutput), [](const QByteArray& bytes) {
        QHash<QString, QString> tips;
        const QString prefix = QStringLiteral("refs/heads/");
        for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype space = line.indexOf(u' ');
            if (space > 0 && line.mid(space + 1).startsWith(prefix))
                tips.insert(line.mid(space + 1 + prefix.size()), line.left(space));
        }
        return tips;
    });
}

} // namespace steps

using steps::branchChanged;
using steps::branchesStepTime;
using steps::deleteTheBranch;
using steps::StepTime;
using steps::whatChanged;

namespace {

// The branches the worktrees' HEADs name, the main checkout's included: git's own branch
// deletion refuses them, and a ref transaction would not. As git reads them: a record it skips
// (no gitdir) is skipped, and a HEAD it can't read names no branch. Blocking: one small read per
// record.
QSet<QString> checkedOutBranches(const QString& repository) {
    QSet<QString> branches;
    const auto read = [&branches](const QString& head) {
        // Git follows a link there.
        const std::optional<QString> text =
            OutsideFile::readText(head, WorktreeRecords::maximumFileBytes, OutsideFile::Links::follow);
        const QString prefix = QStringLiteral("ref: refs/heads/");
        if (text && text->startsWith(prefix))
            branches.insert(text->trimmed().mid(prefix.size()));
    };
    read(repository + QStringLiteral("/HEAD"));
    const QString records = repository + QStringLiteral("/worktrees");
    for (const QString& id : QDir(records).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString record = records + u'/' + id;
        if (PathState::of(record + QStringLiteral("/gitdir")).kind != PathKind::missing)
            read(record + QStringLiteral("/HEAD"));
    }
    return branches;
}

// The branch a failed ref transaction names ("cannot lock ref 'refs/heads/<b>': …"), and whether
// it failed because the branch is no longer at its expected tip (moved, or gone).
struct NamedRef {
    QString branch;
    bool moved = false;
};
std::optional<NamedRef> namedRef(const CommandOutput& output) {
    if (output.timedOut || output.refusal)
        return std::nullopt;
    const QString text = output.errorText();
    const QString opening = QStringLiteral("cannot lock ref 'refs/heads/");
    const qsizetype at = text.indexOf(opening);
    if (at < 0)
        return std::nullopt;
    const qsizetype from = at + opening.size();
    const qsizetype to = text.indexOf(QStringLiteral("': "), from);
    if (to < 0)
        return std::nullopt;
    const QString rest = text.mid(to + 3).section(u'\n', 0, 0);
    return NamedRef{text.mid(from, to - from),
                    rest.contains(QStringLiteral(" but expected ")) ||
                        rest.startsWith(QStringLiteral("unable to resolve reference"))};
}

// Drops the settings of deleted branches (branch.<name>.*), as git's branch deletion does; the
// records keep what a Restore sets again. A setting left behind is no loss, so failures pass.
// Whether a git that changes the config ran out of time (its lock may be left).
QCoro::Task<bool> forgetBranchSettings(const GitClient& git, const QString& repository,
                                       const QStringList& branches, const StepTime& time) {
    if (time.left().count() == 0)
        co_return false;
    CommandOutput keys =
        co_await git.run(repository,
                         {QStringLiteral("config"), QStringLiteral("--local"), QStringLiteral("--name-only"),
                          QStringLiteral("--get-regexp"), QStringLiteral("^branch\\.")},
                         time.left());
    if (!keys.usable())
        co_return false;
    const QSet<QString> wanted(branches.cbegin(), branches.cend());
    const QStringList sections =
        co_await parsedAnswer(std::move(keys.standardOutput), [wanted](const QByteArray& bytes) {
            QStringList found;
            for (const QString& key : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts)) {
                // branch.<name>.<key>: the name may hold dots, the key none.
                const QString name = key.mid(7, key.lastIndexOf(u'.') - 7);
                if (wanted.contains(name) && !found.contains(name))
                    found.append(name);
            }
            return found;
        });
    for (const QString& branch : sections) {
        const std::chrono::milliseconds left = time.left();
        if (left.count() == 0)
            break;
        const CommandOutput removed =
            co_await git.run(repository,
                             {QStringLiteral("config"), QStringLiteral("--local"),
                              QStringLiteral("--remove-section"), QStringLiteral("branch.") + branch},
                             left);
        if (removed.timedOut)
            co_return true;
    }
    co_return false;
}
} // namespace

QCoro::Task<CommandOutput> deleteRefs(GitClient git, QString repository,
                                      QList<std::pair<QString, QString>> branches,
                                      std::chrono::milliseconds timeout) {
    QByteArray input;
    for (const auto& [branch, tip] : branches)
        input += "delete refs/heads/" + branch.toUtf8() + ' ' + tip.toLatin1() + '\n';
    ShellCommand command = git.command(repository, {QStringLiteral("update-ref"), QStringLiteral("--stdin")});
    command.standardInput = std::move(input);
    co_return co_await CommandRunner::execute({std::move(command)}, timeout);
}

QCoro::Task<BranchesDeletion> performBranches(GitClient git, QList<WorkItem> items, QString repository,
                                              QDateTime now, BeforeChanges beforeChanges) {
    BranchesDeletion result;
    QList<DeletionRecord> records;
    records.reserve(items.size());
    for (const WorkItem& item : std::as_const(items)) {
        records.append(steps::recordOf(item, repository, now));
        records.last().branchWasDeleted = true;
    }
    // Each row's reason, once it has one; the rest are deleted.
    QList<std::optional<QString>> reasons(items.size());
    QList<std::pair<QString, QString>> asked; // (branch, tip) of each row without one
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (!items[i].branch || !items[i].tip || !MergeDetector::isObjectName(*items[i].tip) ||
            items[i].worktreePath)
            reasons[i] = branchChanged;
        else
            asked.append({*items[i].branch, *items[i].tip});
    }
    const auto outcomes = [&]() {
        result.outcomes.clear();
        for (qsizetype i = 0; i < items.size(); ++i)
            result.outcomes.append(
                reasons[i] ? DeletionOutcome::failed(items[i].displayName(), *reasons[i], std::nullopt)
                           : DeletionOutcome::deleted(records[i]));
        return result;
    };

    // The step's note: the locks the transaction and the settings' removal may take. A lock there
    // already (a git at work, or one that ended holding it) fails what it concerns, as git would.
    struct Prepared {
        QSet<QString> busy;            // branches whose ref lock is there
        std::optional<QString> shared; // a lock every branch's deletion needs
        QList<StepNote::Lock> locks;
    };
    const Prepared prepared = co_await runOnPool([repository, asked] {
        Prepared found;
        QList<std::pair<QString, QString>> free;
        for (const auto& [branch, tip] : asked) {
            if (LeftLocks::firstThere({GitStepLocks::branchRefLock(repository, branch)}))
                found.busy.insert(branch);
            else
                free.append({branch, tip});
        }
        QStringList branches;
        for (const auto& [branch, tip] : std::as_const(free))
            branches.append(branch);
        found.locks = GitStepLocks::refsDeletion(repository, free)
                      << GitStepLocks::settingsRemoval(repository, branches);
        QStringList shared;
        for (const StepNote::Lock& lock : std::as_const(found.locks))
            if (!lock.path.startsWith(repository + QStringLiteral("/refs/")))
                shared.append(lock.path);
        found.shared = LeftLocks::firstThere(shared);
        return found;
    });
    std::optional<qsizetype> noteHolder;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (reasons[i])
            continue;
        if (prepared.shared)
            reasons[i] = LeftLocks::busy(*prepared.shared);
        else if (prepared.busy.contains(*items[i].branch))
            reasons[i] = LeftLocks::busy(GitStepLocks::branchRefLock(repository, *items[i].branch));
        else if (!noteHolder)
            noteHolder = i;
    }
    if (!noteHolder)
        co_return outcomes();
    const StepTime time(branchesStepTime);
    const StepNote step = StepNote::begin(QStringLiteral("delete"), branchesStepTime, prepared.locks);

    if (beforeChanges) {
        QList<DeletionRecord> underWay;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (reasons[i])
                continue;
            underWay.append(records[i]);
            underWay.last().underWay = true;
            // One note for the batch: the log grows with the rows, not with rows times the batch.
            if (i == *noteHolder)
                underWay.last().step = step;
        }
        if (const std::optional<QString> unsaved = co_await beforeChanges(underWay)) {
            for (std::optional<QString>& reason : reasons)
                if (!reason)
                    reason =
                        QStringLiteral(
                            "Tallix couldn't save its record before clearing it, so it was left alone. ") +
                        sentence(*unsaved);
            co_return outcomes();
        }
        for (const DeletionRecord& record : std::as_const(underWay))
            result.begun.append(record.id);
    }

    // What git's own branch deletion refuses, looked at after the records are on disk, right
    // before the transaction, which checks neither.
    struct Holds {
        BranchHolds held;
        QSet<QString> checkedOut;
    };
    const Holds holds = co_await runOnPool([repository] {
        return Holds{GitOperations::branchesHeld(repository), checkedOutBranches(repository)};
    });
    QList<qsizetype> left;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (reasons[i])
            continue;
        const QString& branch = *items[i].branch;
        if (const std::optional<BranchHold> held = holds.held.of(branch))
            reasons[i] = WorkRules::heldBranchRefusal(*held);
        else if (holds.checkedOut.contains(branch))
            reasons[i] = whatChanged(ChangeSinceReview::Kind::branchCheckedOut);
        else
            left.append(i);
    }

    // The transaction again without each branch it names, until it goes through or names none.
    bool timedOut = false;
    while (!left.isEmpty()) {
        QList<std::pair<QString, QString>> branches;
        branches.reserve(left.size());
        for (const qsizetype i : std::as_const(left))
            branches.append({*items[i].branch, *items[i].tip});
        const std::chrono::milliseconds timeout = time.left();
        CommandOutput deleted;
        if (timeout.count() > 0) {
            deleted = co_await deleteRefs(git, repository, branches, timeout);
            timedOut = timedOut || deleted.timedOut;
        } else {
            // The step's time is up: said as a git that took too long.
            deleted.timedOut = true;
        }
        if (deleted.usable()) {
            left.clear();
            break;
        }
        const std::optional<NamedRef> named = namedRef(deleted);
        const auto refused =
            named ? std::find_if(left.cbegin(), left.cend(),
                                 [&](qsizetype i) { return *items[i].branch == named->branch; })
                  : left.cend();
        if (refused != left.cend()) {
            reasons[*refused] = named->moved ? branchChanged : failureText(deleted, deleteTheBranch);
            left.erase(refused);
            continue;
        }
        // Git may have deleted some before it failed or ran out of time: a branch gone from its
        // tip counts as deleted, for its record must bring it back.
        const std::optional<QHash<QString, QString>> tips = co_await steps::branchTips(git, repository);
        for (const qsizetype i : std::as_const(left))
            if (!tips || tips->value(*items[i].branch) == *items[i].tip)
                reasons[i] = failureText(deleted, deleteTheBranch);
        left.clear();
    }

    QStringList gone;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!reasons[i])
            gone.append(*items[i].branch);
    if (!gone.isEmpty())
        timedOut = co_await forgetBranchSettings(git, repository, gone, time) || timedOut;
    // A git Tallix ended at its time-out may have left its locks: the note stays, in the holder's
    // record (kept under way where its branch stayed), for the next start to settle.
    if (timedOut && beforeChanges) {
        records[*noteHolder].step = step;
        if (reasons[*noteHolder]) {
            result.keptUnderWay = records[*noteHolder];
            result.keptUnderWay->underWay = true;
        }
    }
    co_return outcomes();
}

} // namespace tallix::WorkDeleter
