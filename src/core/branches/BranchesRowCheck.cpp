// The scanner's row check and size measurement.
#include "core/async/Detached.h"
#include "core/async/RunAside.h"
#include "core/async/RunOnPool.h"
#include "core/async/SharedTask.h"
#include "core/async/UntilCancelled.h"
#include "core/branches/BranchesScannerPass.h"
#include "core/branches/ForEachBounded.h"
#include "core/branches/TipCheck.h"
#include "core/files/FileStamp.h"
#include "core/git/FolderSizer.h"
#include "core/git/merging/MergeDetector.h"
#include "core/git/reading/GitParsing.h"
#include "core/git/reading/RepositoryReader.h"
#include "core/git/reading/WorktreeIdentity.h"
#include "core/git/reading/WorktreeSubmodules.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>

#include <sys/vfs.h>

namespace tallix {

namespace {

// Outputs past this size are parsed on the pool.
constexpr qsizetype smallOutput = 64 * 1024;

QCoro::Task<GitStatusCounts> parsedStatus(QByteArray porcelain) {
    if (porcelain.size() <= smallOutput)
        co_return GitParsing::statusCounts(porcelain);
    co_return co_await runOnPool([bytes = std::move(porcelain)] { return GitParsing::statusCounts(bytes); });
}

// What git's files say of a linked worktree: whether git takes it for one, and its index (none
// where it doesn't).
struct WorktreeFiles {
    WorktreeIdentity::Finding identity;
    std::optional<RepositoryReader::IndexRead> index;
};

// Blocking.
WorktreeFiles worktreeFiles(const QString& repository, const QString& path) {
    WorktreeFiles found{WorktreeIdentity::inspect(repository, path), std::nullopt};
    if (!found.identity.mismatch)
        found.index = RepositoryReader::readIndex(path, found.identity.gitDirectory);
    return found;
}

QCoro::Task<WorktreeFiles> oneOf(SharedTask<QList<WorktreeFiles>> together, qsizetype at) {
    co_return (co_await together.result()).at(at);
}

// The filter question a command in the repository's main checkout would ask, asked now.
QCoro::Task<void> askEarly(FilterAnswers filters, GitClient git, QString repository, QString path,
                           CancelToken token) {
    const std::optional<FileStamp> main =
        co_await runOnPool([repository, path] { return WorktreeIdentity::mainFolder(repository, path); });
    if (!main || token.isCancelled())
        co_return;
    filters.vouch(path, repository, repository, *main);
    co_await filters.askEarly(git, path, RepositoryReader::statusTimeout, token);
}

bool isOlderThan(const QDateTime& then, const QDateTime& now, std::chrono::seconds age) {
    const qint64 elapsed = then.msecsTo(now);
    // A time in the future is not recent: a clock set back would otherwise freeze it.
    return elapsed < 0 || elapsed >= qint64(std::chrono::milliseconds(age).count());
}

bool strictlyInside(const QString& path, const QString& folder) {
    return path != folder && RepositoryLocator::isAtOrInside(path, folder);
}

// Nested worktrees first, so their totals are known when their containers are measured.
void nestedFirst(QList<BranchesScanner::State::Pass::Target>& targets) {
    // Folders of one length hold none of each other.
    std::sort(targets.begin(), targets.end(), [](const auto& a, const auto& b) {
        return a.path.size() != b.path.size() ? a.path.size() > b.path.size() : a.path < b.path;
    });
}

// The totals known of the worktrees strictly inside folder.
QHash<QString, qint64> nestedIn(const QString& folder, const QHash<QString, qint64>& sizes) {
    QHash<QString, qint64> nested;
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        if (strictlyInside(it.key(), folder))
            nested.insert(it.key(), it.value());
    return nested;
}

using Mount = BranchesScanner::State::Pass::Mount;

// Whether the disk holding folder answers at all: statfs asks it for its own figures and no
// walk, so a disk that answers does at once however slow its folders are to measure. Left
// unanswered for mountAnswerBound, the mount hangs: what is measured there ends.
QCoro::Task<bool> askMount(std::shared_ptr<Mount> mount, QString folder, std::shared_ptr<Clock> clock,
                           CancelToken pass) {
    const CancelToken asking = pass.child();
    const std::unique_ptr<ClockTimer> bound =
        clock->startTimer(BranchesScanner::mountAnswerBound, false, nullptr, [asking] { asking.cancel(); });
    const bool answered = (co_await runAside(
                               [folder] {
                                   struct statfs figures{};
                                   return ::statfs(QFile::encodeName(folder).constData(), &figures);
                               },
                               asking))
                              .has_value();
    if (answered) {
        mount->answeredAt = clock->now();
    } else if (!pass.isCancelled()) {
        mount->hangs = true;
        for (const CancelToken& other : QList<CancelToken>(mount->measuring))
            other.cancel();
    }
    co_return answered;
}

// False when the mount hangs, once the question to it under way has its answer.
QCoro::Task<bool> answering(std::shared_ptr<Mount> mount) {
    if (mount->asked.isValid() && !mount->asked.isFinished())
        co_await mount->asked.result();
    co_return !mount->hangs;
}

// Measures one folder, or takes its cached size while young enough and still the folder's
// (never when anew); false when the pass was cut short, and then the row has taken nothing from it.
QCoro::Task<bool> measureFolder(BranchesScanner::State& state, BranchesScanner::State::Pass::Target target,
                                BranchesScanner::State::Pass& pass, QDateTime now, bool anew) {
    using State = BranchesScanner::State;
    const std::shared_ptr<State::Pass::Repository> repository = pass.repositories.value(target.repository);
    const CancelToken token = repository ? repository->token : pass.token;
    const auto unread = [&] {
        if (const auto row = state.rows.find(target.id); row != state.rows.end())
            row->second.facts.sizeUnread = true;
    };
    // Its mount, as its repository's read found it (else as its own look does): one that hangs is
    // not looked at again in this pass, and one being asked whether it answers is waited for. A
    // size measured earlier in this pass stands.
    const auto mountAnswers = [&](std::shared_ptr<Mount> mount) -> QCoro::Task<bool> {
        const bool answers = co_await answering(std::move(mount));
        if (!answers && !anew && !token.isCancelled())
            unread();
        co_return answers && !token.isCancelled();
    };
    const auto where = std::make_shared<std::shared_ptr<Mount>>();
    if (const auto device = pass.devices.constFind(target.path); device != pass.devices.cend()) {
        *where = pass.mount(*device);
        if (!co_await mountAnswers(*where))
            co_return !token.isCancelled();
    }
    // Everything the measurement looks at in the folder, git and du share one bound, which ends
    // this measurement alone (the row keeps its verdict), or every one on its mount when that hangs.
    const CancelToken measuring = token.child();
    const std::shared_ptr<Clock> clock = state.environment.clock;
    const QDateTime startedAt = clock->now();
    if (*where)
        (*where)->measuring.append(measuring);
    const auto registered = qScopeGuard([where, measuring] {
        if (*where)
            (*where)->measuring.removeOne(measuring);
    });
    std::optional<FolderSize::Folder> folder;
    std::optional<QStringList> ignored;
    std::optional<FolderSize> size;
    QHash<QString, qint64> nested;
    {
        State::GitStep watched(
            state, pass, target.repository,
            [where, measuring, startedAt, clock, path = target.path, passToken = pass.token] {
                const std::shared_ptr<Mount>& mount = *where;
                if (mount && !mount->hangs && !(mount->answeredAt && *mount->answeredAt >= startedAt) &&
                    !(mount->asked.isValid() && !mount->asked.isFinished()))
                    mount->asked = SharedTask<bool>(askMount(mount, path, clock, passToken));
                measuring.cancel();
            });
        // As it is before anything is read in it: what the size will hold for.
        const std::optional<FileStamp> stamp =
            co_await runAside([path = target.path] { return FileStamp::of(path); }, measuring);
        if (token.isCancelled())
            co_return false;
        if (!stamp) {
            if (!anew)
                unread();
            co_return true;
        }
        const auto cached = state.cache.sizes.constFind(target.path);
        if (!anew && !pass.force && cached != state.cache.sizes.cend() && cached->holdsFor(*stamp) &&
            !isOlderThan(cached->measuredAt, now, BranchesScanner::sizeLifetime)) {
            pass.sizes.insert(target.path, cached->totalBytes);
            co_return true;
        }
        if (!state.environment.git)
            co_return true;
        folder = FolderSize::Folder::of(*stamp);
        if (!folder) {
            // No folder at its place any more: no size holds there, nor the ignored files read with it.
            state.cache.sizes.remove(target.path);
            if (const auto row = state.rows.find(target.id); row != state.rows.end()) {
                row->second.size.reset();
                row->second.ignoredFiles.reset();
            }
            unread();
            co_return true;
        }
        if (!*where) {
            *where = pass.mount(folder->device);
            if (!co_await mountAnswers(*where))
                co_return !token.isCancelled();
            (*where)->measuring.append(measuring);
        }
        // Its files are read as the row's status read them.
        const auto measured = state.rows.find(target.id);
        WorkItem item = measured != state.rows.end() ? measured->second : WorkItem();
        item.worktreePath = target.path;
        const QStringList status = RepositoryReader::onFiles(item, RepositoryReader::statusArguments(true));
        std::optional<CommandOutput> output;
        {
            // Git's part alone is a wait for git: a slow du is the measurement's own.
            const State::Step asking(state, pass, &State::Pass::gitWaits, target.repository);
            output =
                co_await untilCancelled(pass.filters.runOnFiles(*state.environment.git, target.path, status,
                                                                BranchesScanner::statusTimeout, measuring),
                                        measuring);
        }
        if (token.isCancelled())
            co_return false;
        if (state.activity.kind() == BranchesActivity::Kind::waitingForGit && pass.gitWaits == 0 &&
            pass.settlingWaits == 0)
            co_await state.progressed(pass, true);
        if (output && output->usable() && !measuring.isCancelled()) {
            ignored = (co_await parsedStatus(output->standardOutput)).ignored;
            nested = nestedIn(target.path, pass.sizes);
            const UntilCancelled<std::optional<FolderSize>> sized = co_await untilCancelled(
                FolderSizer::measure(target.path, *ignored, nested, now, measuring, state.environment.du),
                measuring);
            if (sized)
                size = *sized;
        }
        if (size) {
            watched.answered();
            (*where)->answeredAt = clock->now();
        }
    }
    if (token.isCancelled())
        co_return false;
    if (size) {
        size->folder = folder;
        state.cache.sizes.insert(target.path, *size);
        pass.sizes.insert(target.path, size->totalBytes);
        pass.anew.insert(target.path, {target, nested});
    }
    if (const auto row = state.rows.find(target.id); row != state.rows.end()) {
        if (ignored)
            row->second.ignoredFiles = ignored;
        if (size)
            row->second.size = size;
        row->second.facts.sizeUnread = !size;
    }
    co_return true;
}

// Measures the targets (nestedFirst), two at a time, each folder once the worktrees inside it
// that are measured here have been; receive gets each target measured, in the order they end.
// Nothing more starts once token is cancelled.
QCoro::Task<void>
measureEach(BranchesScanner::State& state, QList<BranchesScanner::State::Pass::Target> targets,
            BranchesScanner::State::Pass& pass, QDateTime now, bool anew, CancelToken token,
            std::function<QCoro::Task<void>(BranchesScanner::State::Pass::Target)> receive) {
    using Target = BranchesScanner::State::Pass::Target;
    using Measured = std::pair<Target, bool>;
    // Jobs start in order, so the worktrees inside a folder have started when it does.
    QHash<QString, SharedTask<bool>> started; // by folder
    co_await forEachBounded<Target, Measured>(
        targets,
        [&state, &pass, &started, now, anew](Target target) -> QCoro::Task<Measured> {
            QList<SharedTask<bool>> inside;
            for (auto it = started.cbegin(); it != started.cend(); ++it)
                if (strictlyInside(it.key(), target.path))
                    inside.append(it.value());
            auto measure = [](BranchesScanner::State& state, Target target,
                              BranchesScanner::State::Pass& pass, QDateTime now, bool anew,
                              QList<SharedTask<bool>> inside) -> QCoro::Task<bool> {
                for (const SharedTask<bool>& nested : std::as_const(inside))
                    co_await nested.result();
                co_return co_await measureFolder(state, std::move(target), pass, now, anew);
            };
            const SharedTask<bool> measuring(measure(state, target, pass, now, anew, std::move(inside)));
            started.insert(target.path, measuring);
            const bool whole = co_await measuring.result();
            co_return Measured{std::move(target), whole};
        },
        [&](Measured measured) -> QCoro::Task<void> {
            if (measured.second)
                co_await receive(std::move(measured.first));
        },
        token);
}

} // namespace

QCoro::Task<bool> BranchesScanner::State::checkRows(QString repository, Rows& reread, Pass& pass) {
    // Its git, so that a repository given up ends here as a pass cut short does.
    const std::shared_ptr<Pass::Repository> watched = pass.repositories.value(repository);
    const CancelToken token = watched ? watched->token : pass.token;
    const auto countChecked = [&](int count) {
        pass.count.rowsChecked(count);
        if (watched)
            watched->rowsChecked += count;
    };
    const FilterAnswers filters = pass.filters;
    const auto found = snapshots.constFind(repository);
    if (!environment.git || found == snapshots.cend())
        co_return !token.isCancelled();
    const GitClient git = *environment.git;
    const RepositorySnapshot snapshot = *found;

    // Until the check ends or is cut short, reread holds the same rows: the loops below walk
    // it directly.
    if (!snapshot.baseCommit) {
        countChecked(int(reread.size()));
        co_return true;
    }
    const QString base = *snapshot.baseCommit;
    BranchesCacheFile::Repository record = cache.repositories.value(repository);
    // The question about the repository's filters, which the main checkout's status would ask
    // first, is asked while its tips are checked: its answer is checked again before each command.
    for (const auto& [id, row] : reread)
        if (row.facts.isMainCheckout && row.worktreePath && row.facts.folderExists &&
            row.facts.folderReadable) {
            runDetached(askEarly(filters, git, repository, *row.worktreePath, token),
                        "asking a repository about its filters");
            break;
        }

    // The main branch's patch ids, unless building them ran out of time lately for this commit.
    const QDateTime startedAt = environment.now();
    const bool waitForIndex = record.indexTimeout && record.indexTimeout->baseCommit == base &&
                              !isOlderThan(record.indexTimeout->at, startedAt, indexRetryDelay);
    IndexUpdate update;
    if (!waitForIndex && environment.updateIndex)
        update = co_await environment.updateIndex(git, repository, base, record.index, token);
    if (update.index) {
        record.index = update.index;
        record.indexTimeout.reset();
    } else if (update.timedOut) {
        record.indexTimeout = BranchesCacheFile::IndexTimeout{base, startedAt};
    }
    // A check cut short changes no row: what git said after the cancel stands for nothing (a
    // killed run reads as "no evidence"). What it found whole before stays in the cache.
    const auto cutShort = [&] {
        if (!token.isCancelled())
            return false;
        cache.repositories.insert(repository, record);
        return true;
    };
    if (cutShort())
        co_return false;
    const bool saveFacts = update.index.has_value();
    const MainBranchIndex index = update.index.value_or(MainBranchIndex{base, {}});

    // The rows' tips in row order, and as a set for the look-ups.
    QStringList tipSet;
    QSet<QString> tips;
    for (const auto& [id, row] : reread)
        if (row.tip && !tips.contains(*row.tip)) {
            tips.insert(*row.tip);
            tipSet.append(*row.tip);
        }

    // Evidence is final; facts without it hold until main moves.
    QStringList toCheck;
    for (const QString& tip : std::as_const(tipSet)) {
        const auto facts = record.tips.constFind(tip);
        if (facts == record.tips.cend() || (!facts->merge && facts->baseCommit != base))
            toCheck.append(tip);
    }

    QHash<QString, TipFacts> unsaved;
    QHash<QString, qint64> counted; // own commits of the tips walked here
    const auto keep = [&](const QString& tip, const TipFacts& facts) {
        if (saveFacts)
            record.tips.insert(tip, facts);
        else
            unsaved.insert(tip, facts);
    };
    if (!toCheck.isEmpty()) {
        std::optional<TipCheck::FirstParentLine> line;
        {
            GitStep asking(*this, pass, repository);
            line =
                co_await TipCheck::firstParentLine(git, repository, base, token, MergeDetector::historyLimit);
            if (line)
                asking.answered();
        }
        if (cutShort())
            co_return false;
        if (line) {
            TipCheck::Batch batch;
            {
                GitStep asking(*this, pass, repository);
                batch = co_await TipCheck::many(git, repository, toCheck, base, index, *line, token);
                if (batch.uncounted.isEmpty())
                    asking.answered();
            }
            if (cutShort())
                co_return false;
            for (auto it = batch.facts.cbegin(); it != batch.facts.cend(); ++it)
                keep(it.key(), it.value());
            counted = batch.ownCommits;
            using Pending = std::pair<QString, std::optional<qint64>>;
            QList<Pending> pending;
            for (auto it = batch.unsettled.cbegin(); it != batch.unsettled.cend(); ++it)
                pending.append({it.key(), it.value()});
            for (const QString& tip : batch.uncounted)
                pending.append({tip, std::nullopt});
            using Checked = std::pair<QString, std::optional<TipFacts>>;
            co_await forEachBounded<Pending, Checked>(
                pending,
                [this, &pass, git, repository, base, index, line = *line,
                 token](Pending tip) -> QCoro::Task<Checked> {
                    GitStep asking(*this, pass, repository);
                    std::optional<TipFacts> facts = co_await TipCheck::one(git, repository, tip.first, base,
                                                                           index, line, tip.second, token);
                    if (facts)
                        asking.answered();
                    co_return Checked{tip.first, std::move(facts)};
                },
                [&](Checked checked) -> QCoro::Task<void> {
                    if (checked.second && !token.isCancelled())
                        keep(checked.first, *checked.second);
                    co_return;
                },
                token);
            if (cutShort())
                co_return false;
        }
    }

    record.tips.removeIf(
        [&](const QHash<QString, TipFacts>::iterator& it) { return !tips.contains(it.key()); });
    for (auto& [id, item] : reread) {
        if (!item.tip) {
            item.facts.ownCommits = 0;
            continue;
        }
        // Older facts still apply when no new ones were found.
        const auto fresh = unsaved.constFind(*item.tip);
        const auto kept = record.tips.constFind(*item.tip);
        const TipFacts* facts =
            fresh != unsaved.cend() ? &*fresh : (kept != record.tips.cend() ? &*kept : nullptr);
        if (facts) {
            item.facts.ownCommits = facts->ownCommits;
            item.facts.merge = facts->merge;
        }
    }

    QHash<QString, QString> subjects = record.subjects.value_or(QHash<QString, QString>());
    subjects.removeIf([&](const QHash<QString, QString>::iterator& it) { return !tips.contains(it.key()); });
    QHash<QString, std::optional<MergeEvidence>> mergeByTip;
    for (const auto& [id, row] : reread)
        if (row.tip && !mergeByTip.contains(*row.tip))
            mergeByTip.insert(*row.tip, row.facts.merge);
    QList<TipCheck::SubjectRequest> wanted;
    for (const QString& tip : std::as_const(tipSet))
        if (!subjects.contains(tip))
            wanted.append({tip, counted.contains(tip) ? std::optional(counted.value(tip)) : std::nullopt,
                           mergeByTip.value(tip)});
    if (!wanted.isEmpty()) {
        TipCheck::Subjects found;
        {
            GitStep asking(*this, pass, repository);
            found = co_await TipCheck::subjects(git, repository, base, wanted, token);
            if (!found.subjects.isEmpty() || found.unsettled.isEmpty())
                asking.answered();
        }
        if (cutShort())
            co_return false;
        subjects.insert(found.subjects);
        using Found = std::pair<QString, std::optional<QString>>;
        co_await forEachBounded<QString, Found>(
            found.unsettled,
            [this, &pass, git, repository, base, mergeByTip, token](QString tip) -> QCoro::Task<Found> {
                GitStep asking(*this, pass, repository);
                std::optional<QString> subject =
                    co_await TipCheck::subject(git, repository, tip, base, mergeByTip.value(tip), token);
                if (subject)
                    asking.answered();
                co_return Found{tip, std::move(subject)};
            },
            [&](Found found) -> QCoro::Task<void> {
                if (found.second && !token.isCancelled())
                    subjects.insert(found.first, *found.second);
                co_return;
            },
            token);
        if (cutShort())
            co_return false;
    }
    for (auto& [id, row] : reread)
        if (row.tip) {
            const auto subject = subjects.constFind(*row.tip);
            row.subject = subject == subjects.cend() ? std::nullopt : std::optional(*subject);
        }
    record.subjects = subjects;
    cache.repositories.insert(repository, record);
    co_await publishIfDue(pass.publish);
    if (token.isCancelled())
        co_return false;

    // Uncommitted changes per worktree; commits at risk for all tips in one walk each for
    // branches and for detached copies.
    QStringList branchTips, detachedTips;
    for (const auto& [id, item] : reread)
        if (item.tip)
            (item.branch ? branchTips : detachedTips).append(*item.tip);
    branchTips.removeDuplicates();
    detachedTips.removeDuplicates();
    std::optional<QHash<QString, qint64>> risk = QHash<QString, qint64>();
    if (!branchTips.isEmpty()) {
        GitStep asking(*this, pass, repository);
        risk = co_await TipCheck::commitsAtRisk(git, repository, branchTips,
                                                {QStringLiteral("--remotes"), QStringLiteral("--tags"), base},
                                                token);
        if (risk)
            asking.answered();
    }
    std::optional<QHash<QString, qint64>> detachedRisk = QHash<QString, qint64>();
    if (!detachedTips.isEmpty() && !token.isCancelled()) {
        GitStep asking(*this, pass, repository);
        detachedRisk = co_await TipCheck::commitsAtRisk(
            git, repository, detachedTips,
            {QStringLiteral("--branches"), QStringLiteral("--tags"), QStringLiteral("--remotes")}, token);
        if (detachedRisk)
            asking.answered();
    }
    if (token.isCancelled())
        co_return false;

    // The filter checks made ahead for a row's status (row id and checks).
    using Ahead = std::pair<QString, FilterAnswers::Ahead>;
    struct Probe {
        QString id;
        RepositoryReader::RowProbe probe;
        std::optional<QString> worktreeMismatch;
        bool headUnreadable = false;
        bool holdsSubmodule = false;
        std::optional<QString> submodulesUnread;
        std::optional<Ahead> handedOn; // for the next row of this job's lane
        std::optional<GitOperation> operation;
    };
    const auto settle = [](WorkFacts& facts, const Probe& result) {
        facts.worktreeMismatch = result.worktreeMismatch;
        facts.headUnreadable = result.headUnreadable;
        facts.operationInProgress = result.operation;
        facts.holdsSubmodule = result.holdsSubmodule;
        facts.submodulesUnread = result.submodulesUnread;
        facts.changesUnread = result.probe.changesUnread;
        facts.hiddenEdits = result.probe.hiddenEdits;
        if (result.probe.counts) {
            facts.changedFiles = result.probe.counts->changed;
            facts.untrackedFiles = result.probe.counts->untracked;
        } else if (facts.hasWorktree && facts.folderExists && facts.folderReadable) {
            facts.folderReadable = false;
            facts.statusUnread =
                !result.worktreeMismatch && !result.submodulesUnread && !result.probe.changesUnread;
        }
        facts.commitsAtRisk = result.probe.commitsAtRisk;
    };
    // A row whose folder is not read and whose commits at risk were counted above needs no job:
    // it is settled here, all such rows at once.
    QList<WorkItem> probed;
    int settledHere = 0;
    for (auto& [id, item] : reread) {
        const std::optional<QHash<QString, qint64>>& counts = item.branch ? risk : detachedRisk;
        if ((item.worktreePath && item.facts.folderExists && item.facts.folderReadable) ||
            (item.tip && !counts)) {
            probed.append(item);
            continue;
        }
        Probe result{id, {}, std::nullopt, false, false, std::nullopt, std::nullopt};
        if (!item.tip)
            result.probe.commitsAtRisk = 0;
        else if (const auto count = counts->constFind(*item.tip); count != counts->cend())
            result.probe.commitsAtRisk = *count;
        settle(item.facts, result);
        ++settledHere;
    }
    if (settledHere > 0) {
        countChecked(settledHere);
        co_await progressed(pass);
        if (token.isCancelled())
            co_return false;
    }
    // What git's files say of each linked worktree (WorktreeIdentity, and its index, read once for
    // the submodule entries and the files git is told to skip there) is read on the pool a row or
    // two ahead of the row's job, while git runs for the rows before it: the rows two and three
    // ahead in one step, a row needed sooner (the first ones) alone.
    QHash<QString, SharedTask<WorktreeFiles>> reads; // by row id
    const auto readAhead = [&](qsizetype from) {
        QList<std::pair<QString, QString>> unread; // row id and folder, in row order
        bool due = false;
        for (qsizetype i = from; i < probed.size() && i <= from + 3; ++i) {
            const WorkItem& row = probed[i];
            if (!row.worktreePath || !row.facts.folderExists || !row.facts.folderReadable ||
                row.facts.isMainCheckout || reads.contains(row.id))
                continue;
            if (i <= from + 1) {
                reads.insert(row.id,
                             SharedTask<WorktreeFiles>(runOnPool([repository, path = *row.worktreePath] {
                                 return worktreeFiles(repository, path);
                             })));
                continue;
            }
            due = due || i == from + 2;
            unread.append({row.id, *row.worktreePath});
        }
        if (!due)
            return;
        const SharedTask<QList<WorktreeFiles>> together(runOnPool([repository, unread] {
            QList<WorktreeFiles> found;
            for (const auto& [id, path] : unread)
                found.append(worktreeFiles(repository, path));
            return found;
        }));
        for (qsizetype i = 0; i < unread.size(); ++i)
            reads.insert(unread[i].first, SharedTask<WorktreeFiles>(oneOf(together, i)));
    };
    // A linked worktree's filter checks before its status are made in the pool step that ends
    // the job before it in its lane (its status counted, its index stamp checked), when its files
    // have been read by then: no git runs in that lane between them. The lane is forEachBounded's
    // slot, refilled right after a job's result is received: the checks are handed on there, and
    // the next job takes them if they are its row's.
    const auto checkAhead = [&](qsizetype at) -> std::optional<Ahead> {
        if (at >= probed.size())
            return std::nullopt;
        const WorkItem& row = probed[at];
        if (!row.worktreePath || !row.facts.folderExists || !row.facts.folderReadable ||
            row.facts.isMainCheckout)
            return std::nullopt;
        const auto read = reads.constFind(row.id);
        const WorktreeFiles* files = read == reads.cend() ? nullptr : read->finishedValue();
        if (!files || files->identity.mismatch)
            return std::nullopt;
        const QString path = *row.worktreePath;
        filters.vouch(path, files->identity.gitDirectory, repository, files->identity.gitFile);
        FilterAnswers::Ahead ahead =
            filters.checkAhead(path, RepositoryReader::onFiles(row, RepositoryReader::statusArguments()));
        if (ahead.isEmpty())
            return std::nullopt;
        return Ahead{row.id, std::move(ahead)};
    };
    std::optional<Ahead> handedOn;
    // Jobs start in the rows' order.
    qsizetype started = 0;
    co_await forEachBounded<WorkItem, Probe>(
        probed,
        [this, &pass, git, repository, base, risk, detachedRisk, token, filters, &readAhead, &reads, &started,
         &handedOn, &checkAhead](WorkItem item) -> QCoro::Task<Probe> {
            readAhead(started++);
            // Taken before anything is awaited: the job refilling the slot that handed them on.
            std::optional<Ahead> given = std::exchange(handedOn, std::nullopt);
            RepositoryReader::SharedSteps shared;
            if (given && given->first == item.id)
                shared.ahead = std::move(given->second);
            const std::optional<QHash<QString, qint64>>& counts = item.branch ? risk : detachedRisk;
            Probe result{item.id, {}, std::nullopt, false, false, std::nullopt, std::nullopt};
            // Where git counts its commits at risk after its status, nothing is checked ahead.
            std::optional<Ahead> next;
            if (!item.tip || counts)
                shared.alongside = [&next, &checkAhead, &started]() -> std::function<void()> {
                    next = checkAhead(started);
                    return next ? next->second.work() : nullptr;
                };
            GitStep asking(*this, pass, repository);
            // A folder git would not take for this worktree (its record may name any folder)
            // is not read at all. One it takes reads the repository's config, whose filter
            // settings are then asked about once for all of them.
            std::optional<QString> gitFolder;
            std::optional<RepositoryReader::IndexRead> index;
            if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable) {
                const QString path = *item.worktreePath;
                // A linked worktree on the main branch is never cleared, but its card counts the
                // edits git is told to skip there too.
                if (!item.facts.isMainCheckout) {
                    const WorktreeFiles read = co_await reads.value(item.id).result();
                    const WorktreeIdentity::Finding& identity = read.identity;
                    index = read.index;
                    result.headUnreadable = identity.headUnreadable;
                    result.operation = identity.operation;
                    if (identity.mismatch) {
                        result.worktreeMismatch = identity.mismatch;
                        item.facts.folderReadable = false;
                    } else {
                        gitFolder = identity.gitDirectory;
                        filters.vouch(path, identity.gitDirectory, repository, identity.gitFile);
                    }
                } else if (const std::optional<FileStamp> main = co_await runOnPool([repository, path] {
                               return WorktreeIdentity::mainFolder(repository, path);
                           })) {
                    filters.vouch(path, repository, repository, *main);
                }
            }
            RepositoryReader::RowProbe& probe = result.probe;
            const bool readsChanges =
                item.worktreePath && item.facts.folderExists && item.facts.folderReadable;
            if (readsChanges && gitFolder && !item.facts.isMainCopy) {
                // Its submodules as the clearing asks before it moves the folder, from the index
                // its status goes with.
                RepositoryReader::FilesCheck files = co_await RepositoryReader::checkFiles(
                    git, item, *gitFolder, RepositoryReader::statusTimeout, token, filters, index,
                    std::move(shared));
                result.holdsSubmodule = files.submodules.holds;
                result.submodulesUnread = files.submodules.unread;
                probe.counts = files.changes.counts;
                probe.changesUnread = std::move(files.changes.refusal);
                probe.hiddenEdits = std::move(files.changes.hiddenEdits);
                if (files.changes.carried)
                    result.handedOn = std::move(next);
            } else if (readsChanges) {
                // A linked worktree on the main branch is never cleared: its submodules are not
                // asked about.
                RepositoryReader::Changes found =
                    co_await RepositoryReader::changes(git, item, gitFolder, RepositoryReader::statusTimeout,
                                                       token, filters, std::nullopt, std::move(shared));
                probe.counts = found.counts;
                probe.changesUnread = std::move(found.refusal);
                probe.hiddenEdits = std::move(found.hiddenEdits);
                if (found.carried)
                    result.handedOn = std::move(next);
            }
            if (item.tip && !counts)
                probe.commitsAtRisk =
                    co_await RepositoryReader::commitsAtRisk(git, item, repository, base, token);
            else if (!item.tip)
                probe.commitsAtRisk = 0;
            else if (const auto count = counts->constFind(*item.tip); count != counts->cend())
                probe.commitsAtRisk = *count;
            if ((probe.counts || !readsChanges || result.submodulesUnread) && probe.commitsAtRisk)
                asking.answered();
            co_return result;
        },
        [&](Probe result) -> QCoro::Task<void> {
            handedOn = std::move(result.handedOn);
            // A probe cut short would read as a folder git could not read.
            if (token.isCancelled())
                co_return;
            if (const auto row = reread.find(result.id); row != reread.end())
                settle(row->second.facts, result);
            countChecked(1);
            co_await progressed(pass);
        },
        token);
    co_return !token.isCancelled();
}

bool BranchesScanner::State::isMeasurable(const WorkItem& row) {
    return row.worktreePath && row.facts.folderExists && row.facts.folderReadable;
}

QCoro::Task<void> BranchesScanner::State::measureRepository(QString repository, Pass& pass) {
    const QDateTime now = environment.now();
    const std::shared_ptr<Pass::Repository> watched = pass.repositories.value(repository);
    const CancelToken token = watched ? watched->token : pass.token;
    QList<Pass::Target> targets;
    for (const auto& [id, row] : rows)
        if (row.repositoryID == repository && isMeasurable(row))
            targets.append({id, *row.worktreePath, repository});
    nestedFirst(targets);
    QList<Pass::Target> measuredHere;
    for (const Pass::Target& target : std::as_const(targets)) {
        // A worktree of another repository inside it is measured first, which may take that
        // repository's time: this one waits for the pass's end rather than for that.
        const bool holdsOther = std::any_of(rows.cbegin(), rows.cend(), [&](const auto& other) {
            const WorkItem& row = other.second;
            return row.repositoryID != repository && isMeasurable(row) &&
                   !pass.measuredRepositories.contains(row.repositoryID) &&
                   strictlyInside(*row.worktreePath, target.path);
        });
        (holdsOther ? pass.leftForTheEnd : measuredHere).append(target);
    }
    co_await measureEach(*this, std::move(measuredHere), pass, now, false, token,
                         [this, &pass, watched](Pass::Target) -> QCoro::Task<void> {
                             pass.count.measured(1);
                             if (watched)
                                 ++watched->foldersMeasured;
                             co_await progressed(pass);
                         });
    if (!token.isCancelled())
        pass.measuredRepositories.insert(repository);
}

QCoro::Task<void> BranchesScanner::State::measureLeftovers(Pass& pass) {
    QList<Pass::Target> targets = std::exchange(pass.leftForTheEnd, {});
    nestedFirst(targets);
    const QDateTime now = environment.now();
    // A repository given up meanwhile is asked nothing more; the others go on.
    const auto givenUp = [&](const Pass::Target& target) {
        const std::shared_ptr<Pass::Repository> repository = pass.repositories.value(target.repository);
        return repository && repository->givenUp;
    };
    targets.removeIf(givenUp);
    co_await measureEach(*this, std::move(targets), pass, now, false, pass.token,
                         [this, &pass](Pass::Target target) -> QCoro::Task<void> {
                             pass.count.measured(1);
                             if (const std::shared_ptr<Pass::Repository> repository =
                                     pass.repositories.value(target.repository))
                                 ++repository->foldersMeasured;
                             co_await progressed(pass);
                         });
    if (pass.token.isCancelled())
        co_return;
    // A folder measured before a worktree inside it (one its repository read later) is
    // measured again now that every total is known.
    QList<Pass::Target> again;
    for (const Pass::Measured& measured : std::as_const(pass.anew))
        again.append(measured.target);
    nestedFirst(again);
    for (const Pass::Target& target : std::as_const(again)) {
        const auto measured = pass.anew.constFind(target.path);
        // One at a time, so each compares with totals measured again inside it; one on a mount
        // that hangs keeps its first size.
        if (givenUp(target) || measured == pass.anew.cend() ||
            measured->nested == nestedIn(target.path, pass.sizes))
            continue;
        if (!co_await measureFolder(*this, target, pass, now, true) && pass.token.isCancelled())
            co_return;
    }
    QSet<QString> paths;
    for (const auto& [id, row] : rows)
        if (row.worktreePath)
            paths.insert(*row.worktreePath);
    cache.sizes.removeIf(
        [&](const QHash<QString, FolderSize>::iterator& it) { return !paths.contains(it.key()); });
}

} // namespace tallix
