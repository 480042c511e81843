// The one way the clearing deletes branches: at the tips reviewed, in one ref transaction that
// follows no symbolic ref, with what holds a branch looked at right before it and right after.
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorkDeleterSteps.h"

#include "core/files/PathState.h"
#include "core/git/WorkRules.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/SymbolicRefs.h"
#include "core/git/reading/WorktreeRecords.h"

#include <QSet>

#include <algorithm>
#include <utility>

namespace tallix::WorkDeleter {

namespace {

using steps::AskedBranch;
using steps::branchChanged;
using steps::BranchEnd;
using steps::BranchesEnded;
using steps::deleteTheBranch;
using steps::StepTime;
using steps::whatChanged;

const QString branchPrefix = QStringLiteral("refs/heads/");

// The branches the worktrees' HEADs reach, the main checkout's included, through any chain of
// symbolic refs as git follows it (a HEAD on `master`, an alias of `main`, has both checked out):
// git's own branch deletion refuses them, and a ref transaction would not. As git reads them: a
// record it skips (no gitdir) is skipped, and a HEAD it can't read names no branch. Blocking: a
// few small reads per record. Nothing where the records can't be read whole.
std::optional<QSet<QString>> checkedOutBranches(const QString& repository) {
    const std::optional<QStringList> records = WorktreeRecords::names(repository);
    if (!records)
        return std::nullopt;
    QSet<QString> branches;
    const auto read = [&](const QString& head) {
        for (const QString& branch : SymbolicRefs::branchesOfHead(repository, head))
            branches.insert(branch);
    };
    read(repository + QStringLiteral("/HEAD"));
    for (const QString& id : *records) {
        const QString record = repository + QStringLiteral("/worktrees/") + id;
        if (PathState::of(record + QStringLiteral("/gitdir")).kind != PathKind::missing)
            read(record + QStringLiteral("/HEAD"));
    }
    return branches;
}

// What holds branches from deletion now, as git's own branch deletion reads it, and which of
// them are symbolic refs themselves now (and what each names).
struct Holds {
    BranchHolds held;
    QSet<QString> checkedOut;
    QHash<QString, QString> aliases;
};

// Blocking.
Holds holdsNow(const QString& repository, const QStringList& branches) {
    const std::optional<QSet<QString>> checkedOut = checkedOutBranches(repository);
    Holds holds{GitOperations::branchesHeld(repository), checkedOut.value_or(QSet<QString>()), {}};
    // Records that can't be read whole may check any branch out: none goes.
    if (!checkedOut)
        holds.held.add({GitOperation::cannotTell, std::nullopt, repository + QStringLiteral("/worktrees")});
    for (const QString& branch : branches) {
        const std::optional<QString> target = SymbolicRefs::target(repository, branchPrefix + branch);
        if (!target)
            continue;
        // Named as git follows it, to its end; one that leaves the branches by its full name.
        const QStringList along = SymbolicRefs::branchesAlong(repository, branchPrefix + branch);
        holds.aliases.insert(branch, along.size() > 1 && along.last() != branch ? along.last()
                                     : target->startsWith(branchPrefix) ? target->mid(branchPrefix.size())
                                                                        : *target);
    }
    return holds;
}

std::optional<QString> holdOn(const Holds& holds, const QString& branch) {
    if (const auto alias = holds.aliases.constFind(branch); alias != holds.aliases.cend())
        return WorkRules::aliasRefusal(*alias);
    if (const std::optional<BranchHold> held = holds.held.of(branch))
        return WorkRules::heldBranchRefusal(*held);
    if (holds.checkedOut.contains(branch))
        return whatChanged(ChangeSinceReview::Kind::branchCheckedOut);
    return std::nullopt;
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

// lines: one change of a ref each, ended by a line break.
QCoro::Task<CommandOutput> refTransaction(const GitClient& git, const QString& repository,
                                          const QByteArrayList& lines, std::chrono::milliseconds timeout) {
    // No line goes through a symbolic ref: a name that is one is itself the ref changed. The
    // option holds for the one line after it.
    QByteArray input;
    for (const QByteArray& line : lines)
        input += "option no-deref\n" + line;
    ShellCommand command = git.command(repository, {QStringLiteral("update-ref"), QStringLiteral("--stdin")});
    command.standardInput = std::move(input);
    co_return co_await CommandRunner::execute({std::move(command)}, timeout);
}

// The transaction again without each branch it names, until it goes through or names none.
// left: indexes into asked, still to delete; those it deletes are marked in ends.
struct Deleting {
    QList<qsizetype> unnamed; // where git failed naming none: what is gone can't be told from its answer
    CommandOutput failure;    // that failure
    bool ran = false;
    bool timedOut = false;
};
QCoro::Task<Deleting> deleteEach(const GitClient& git, const QString& repository,
                                 const QList<AskedBranch>& asked, QList<qsizetype> left,
                                 QList<BranchEnd>& ends, const StepTime& time) {
    Deleting result;
    while (!left.isEmpty()) {
        QList<std::pair<QString, QString>> branches;
        branches.reserve(left.size());
        for (const qsizetype i : std::as_const(left))
            branches.append({asked[i].branch, asked[i].tip});
        const std::chrono::milliseconds timeout = time.left();
        if (timeout.count() == 0) {
            // The step's time is up: said as a git that took too long. A transaction that named a
            // ref deleted none, so these are as they were.
            CommandOutput late;
            late.timedOut = true;
            for (const qsizetype i : std::as_const(left))
                ends[i] = {BranchEnd::Kind::stayed, failureText(late, deleteTheBranch)};
            break;
        }
        CommandOutput deleted = co_await deleteRefs(git, repository, branches, timeout);
        result.ran = true;
        result.timedOut = result.timedOut || deleted.timedOut;
        if (deleted.usable()) {
            for (const qsizetype i : std::as_const(left))
                ends[i] = {BranchEnd::Kind::deleted, {}};
            break;
        }
        const std::optional<NamedRef> named = namedRef(deleted);
        const auto refused = named
                                 ? std::find_if(left.cbegin(), left.cend(),
                                                [&](qsizetype i) { return asked[i].branch == named->branch; })
                                 : left.cend();
        if (refused != left.cend()) {
            ends[*refused] = {BranchEnd::Kind::stayed,
                              named->moved ? branchChanged : failureText(deleted, deleteTheBranch),
                              named->moved};
            left.erase(refused);
            continue;
        }
        result.unnamed = std::move(left);
        result.failure = std::move(deleted);
        break;
    }
    co_return result;
}

// Git may have deleted some before it failed or ran out of time: only a branch git no longer
// lists counts as deleted; one still at its tip stayed, one that moved stayed as changed; and
// where git can't list them either, nobody can tell here.
QCoro::Task<void> settleUnnamed(const GitClient& git, const QString& repository,
                                const QList<AskedBranch>& asked, const Deleting& deleting,
                                QList<BranchEnd>& ends) {
    if (deleting.unnamed.isEmpty())
        co_return;
    const std::optional<QHash<QString, QString>> tips = co_await steps::branchTips(git, repository);
    const QString failure = failureText(deleting.failure, deleteTheBranch);
    for (const qsizetype i : deleting.unnamed) {
        if (!tips)
            ends[i] = {
                BranchEnd::Kind::unknown,
                sentence(failure) +
                    QStringLiteral(" Tallix couldn't read whether it's gone, so the next start checks.")};
        else if (!tips->contains(asked[i].branch))
            ends[i] = {BranchEnd::Kind::deleted, {}};
        else if (tips->value(asked[i].branch) == asked[i].tip)
            ends[i] = {BranchEnd::Kind::stayed, failure};
        else
            ends[i] = {BranchEnd::Kind::stayed, branchChanged, true};
    }
}

// Right after the transaction: a branch it deleted that a worktree has checked out now, or an
// operation holds (begun between the look before and the transaction, which checks neither), is
// made again at once at its tip, following no symbolic ref.
QCoro::Task<bool> putBackHeld(const GitClient& git, const QString& repository,
                              const QList<AskedBranch>& asked, QList<BranchEnd>& ends, const StepTime& time,
                              const RepositoryReader::LookAside& look) {
    QStringList deleted;
    for (qsizetype i = 0; i < asked.size(); ++i)
        if (ends[i].kind == BranchEnd::Kind::deleted)
            deleted.append(asked[i].branch);
    if (deleted.isEmpty())
        co_return false;
    const std::optional<Holds> holds =
        co_await RepositoryReader::lookWith(look, [repository] { return holdsNow(repository, {}); });
    if (!holds) {
        // Whether one is held now can't be told: none is said done.
        for (BranchEnd& end : ends)
            if (end.kind == BranchEnd::Kind::deleted)
                end = {BranchEnd::Kind::unanswered, WorkRules::diskRefusal()};
        co_return false;
    }
    bool timedOut = false;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        if (ends[i].kind != BranchEnd::Kind::deleted)
            continue;
        const std::optional<QString> hold = holdOn(*holds, asked[i].branch);
        if (!hold)
            continue;
        const std::chrono::milliseconds timeout = time.left();
        CommandOutput made;
        if (timeout.count() > 0) {
            made = co_await refTransaction(
                git, repository,
                {"create refs/heads/" + asked[i].branch.toUtf8() + ' ' + asked[i].tip.toLatin1() + '\n'},
                timeout);
            timedOut = timedOut || made.timedOut;
        } else {
            made.timedOut = true;
        }
        if (made.usable())
            ends[i] = {BranchEnd::Kind::putBack,
                       QStringLiteral("Tallix put it back right after deleting it. ") + *hold};
        else
            ends[i] = {BranchEnd::Kind::heldGone,
                       sentence(*hold) + u' ' + sentence(failureText(made, QStringLiteral("put it back"))) +
                           QStringLiteral(" Restore it from Recently Deleted.")};
    }
    co_return timedOut;
}

} // namespace

QCoro::Task<CommandOutput> deleteRefs(GitClient git, QString repository,
                                      QList<std::pair<QString, QString>> branches,
                                      std::chrono::milliseconds timeout) {
    QByteArrayList lines;
    lines.reserve(branches.size());
    for (const auto& [branch, tip] : branches)
        lines.append("delete refs/heads/" + branch.toUtf8() + ' ' + tip.toLatin1() + '\n');
    co_return co_await refTransaction(git, repository, lines, timeout);
}

namespace steps {

QCoro::Task<BranchesEnded> deleteBranches(const GitClient& git, const QString& repository,
                                          QList<AskedBranch> asked, const StepTime& time,
                                          const RepositoryReader::LookAside& look) {
    BranchesEnded result;
    result.ends = QList<BranchEnd>(asked.size());
    QStringList names;
    for (const AskedBranch& branch : std::as_const(asked))
        names.append(branch.branch);
    // What git's own branch deletion refuses, looked at right before the transaction, which checks
    // neither.
    const std::optional<Holds> holds = co_await RepositoryReader::lookWith(
        look, [repository, names] { return holdsNow(repository, names); });
    if (!holds) {
        for (BranchEnd& end : result.ends)
            end = {BranchEnd::Kind::stayed, WorkRules::diskRefusal()};
        co_return result;
    }
    QList<qsizetype> left;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        if (const std::optional<QString> hold = holdOn(*holds, asked[i].branch))
            result.ends[i] = {BranchEnd::Kind::stayed, *hold};
        else
            left.append(i);
    }
    if (left.isEmpty())
        co_return result;
    const Deleting deleting = co_await deleteEach(git, repository, asked, std::move(left), result.ends, time);
    result.ran = deleting.ran;
    result.timedOut = deleting.timedOut;
    co_await settleUnnamed(git, repository, asked, deleting, result.ends);
    result.timedOut =
        co_await putBackHeld(git, repository, asked, result.ends, time, look) || result.timedOut;
    co_return result;
}

} // namespace steps

} // namespace tallix::WorkDeleter
