// The scanner's row check and size measurement.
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

#include <QScopeGuard>

#include <algorithm>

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
struct WorktreeLook {
    WorktreeIdentity::Finding identity;
    std::optional<RepositoryReader::IndexRead> index;
};

// What git named a linked worktree's folder, as WorktreeIdentity found it.
FilterAnswers::Vouch vouchOf(const QString& repository, const WorktreeIdentity::Finding& identity) {
    return {identity.gitDirectory, repository, identity.gitFile};
}

// Whether a row's check reads the files of a linked worktree's folder, which it looks at first.
bool looksIntoWorktree(const WorkItem& row) {
    return row.worktreePath && row.facts.folderExists && row.facts.folderReadable &&
           !row.facts.isMainCheckout;
}

// Everything a linked worktree's check reads in its folder before its status, in one step aside
// right before it: what git's files say of the folder, its index, and the look its answer about
// how git may run there is made from (where ahead is not empty), which takes the index as read.
// Blocking: a look into the folder, whose disk may stop answering.
WorktreeLook lookInto(const QString& repository, const QString& path, const FilterAnswers::Ahead& ahead) {
    WorktreeLook found{WorktreeIdentity::inspect(repository, path), std::nullopt};
    if (found.identity.mismatch)
        return found;
    found.index = RepositoryReader::readIndex(path, found.identity.gitDirectory);
    ahead.take(vouchOf(repository, found.identity), &found.index->entries, found.identity.gitFileNames);
    return found;
}

// A linked worktree's look before its status (lookInto), taken ahead by the job of an earlier row
// in its steps after git (the last one's is handed on where it answered and no git ran after it),
// or by the row's own job in a step of its own: one of them looks, whichever comes first. A row
// whose look is claimed by a job still running waits for that job's hand-off.
class LaneHandOff {
    struct Handing;

  public:
    struct Look {
        QString id; // the row's
        QString path;
        FilterAnswers::Ahead ahead;
        // Written by work() aside, read once its step has returned.
        std::shared_ptr<std::optional<WorktreeLook>> found = std::make_shared<std::optional<WorktreeLook>>();
    };

    // A claim one job holds on a later row's look, handed on as it ends (nothing, unless handed
    // on before).
    class Claim {
      public:
        explicit Claim(LaneHandOff& lane) : m_lane(lane) {}
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        ~Claim() { handOn(std::nullopt); }

        // Claims the row's look, which must not have been claimed or started.
        void take(const QString& id) {
            m_handing = std::make_shared<Handing>();
            m_lane.m_claims.insert(id, m_handing);
        }
        bool holds() const { return m_handing != nullptr; }
        void handOn(std::optional<Look> look) {
            const std::shared_ptr<Handing> handing = std::exchange(m_handing, nullptr);
            if (!handing)
                return;
            handing->look = std::move(look);
            handing->handed = true;
            for (const std::coroutine_handle<> waiter : std::exchange(handing->waiters, {}))
                waiter.resume();
        }

      private:
        LaneHandOff& m_lane;
        std::shared_ptr<Handing> m_handing;
    };

    LaneHandOff(QString repository, const QList<WorkItem>& rows, FilterAnswers filters)
        : m_repository(std::move(repository)), m_rows(rows), m_filters(std::move(filters)) {}

    // The look handed on for the row, once the job that claimed it has ended; none where no job
    // claimed it.
    QCoro::Task<std::optional<Look>> takeFor(QString id) {
        const std::shared_ptr<Handing> handing = m_claims.take(id);
        if (!handing)
            co_return std::nullopt;
        co_await Handed{handing.get()};
        co_return std::move(handing->look);
    }

    // The look for the row, to be taken in a step; none unless the row's check looks into a
    // linked worktree.
    std::optional<Look> lookFor(const WorkItem& row) const {
        if (!looksIntoWorktree(row))
            return std::nullopt;
        return Look{row.id, *row.worktreePath,
                    m_filters.lookAhead(*row.worktreePath, RepositoryReader::onFiles(row, {}), m_repository)};
    }
    std::optional<Look> lookFor(qsizetype at) const {
        return at < m_rows.size() ? lookFor(m_rows[at]) : std::nullopt;
    }

    // Blocking: takes the look.
    std::function<void()> work(const Look& look) const {
        return [found = look.found, ahead = look.ahead, repository = m_repository, path = look.path] {
            *found = lookInto(repository, path, ahead);
        };
    }

  private:
    struct Handing {
        bool handed = false;
        std::optional<Look> look;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct Handed {
        Handing* handing;
        bool await_ready() const noexcept { return handing->handed; }
        void await_suspend(std::coroutine_handle<> h) { handing->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    QString m_repository;
    const QList<WorkItem>& m_rows;
    FilterAnswers m_filters;
    QHash<QString, std::shared_ptr<Handing>> m_claims;
};

// A step after git of a row's check at path, with the lane's work, run aside: the row's folder may
// be on a disk that stops answering, and the wait ends at the repository's cancel.
QCoro::Task<bool> stepAside(QString path, std::function<void()> work, std::function<void()> lane,
                            CancelToken token) {
    co_return (co_await runAside(
                   path,
                   [work = std::move(work), lane = std::move(lane)] {
                       work();
                       if (lane)
                           lane();
                   },
                   std::move(token)))
        .has_value();
}

// What a row's check found, for its facts.
struct RowCheck {
    QString id;
    RepositoryReader::RowProbe probe;
    std::optional<QString> worktreeMismatch;
    bool headUnreadable = false;
    bool holdsSubmodule = false;
    std::optional<QString> submodulesUnread;
    std::optional<GitOperation> operation;
    bool diskHangs = false; // its folder's disk was found hung meanwhile

    void settle(WorkFacts& facts) const {
        facts.worktreeMismatch = worktreeMismatch;
        facts.headUnreadable = headUnreadable;
        facts.operationInProgress = operation;
        facts.holdsSubmodule = holdsSubmodule;
        facts.submodulesUnread = submodulesUnread;
        facts.changesUnread = probe.changesUnread;
        facts.hiddenEdits = probe.hiddenEdits;
        if (probe.counts) {
            facts.changedFiles = probe.counts->changed;
            facts.untrackedFiles = probe.counts->untracked;
        } else if (facts.hasWorktree && facts.folderExists && facts.folderReadable) {
            facts.folderReadable = false;
            // A look there that got nothing, not git.
            facts.diskUnanswered = diskHangs;
            facts.statusUnread = !diskHangs && !worktreeMismatch && !submodulesUnread && !probe.changesUnread;
        }
        facts.commitsAtRisk = probe.commitsAtRisk;
    }
};

// The commits at risk of the rows' tips, as one walk each counted them for branches and for
// detached copies (none where that walk failed).
struct AtRisk {
    std::optional<QHash<QString, qint64>> branches = QHash<QString, qint64>();
    std::optional<QHash<QString, qint64>> detached = QHash<QString, qint64>();

    const std::optional<QHash<QString, qint64>>& of(const WorkItem& row) const {
        return row.branch ? branches : detached;
    }
    // Whether the row's count is known without a git run of its own (0 for a row without a tip).
    bool counts(const WorkItem& row) const { return !row.tip || of(row); }
    // The row's count, where counts(row).
    std::optional<qint64> count(const WorkItem& row) const {
        if (!row.tip)
            return 0;
        const auto found = of(row)->constFind(*row.tip);
        return found == of(row)->cend() ? std::nullopt : std::optional(*found);
    }
};

// What git takes the repository's main checkout at path for: its own folder, when its .git is
// the repository's (none when it isn't, or the look was given up).
QCoro::Task<UntilCancelled<std::optional<FilterAnswers::Vouch>>> mainVouch(QString repository, QString path,
                                                                           CancelToken token) {
    const UntilCancelled<std::optional<FileStamp>> main = co_await runAside(
        path, [repository, path] { return WorktreeIdentity::mainFolder(repository, path); }, token);
    if (!main)
        co_return std::nullopt;
    if (!*main)
        co_return std::optional<FilterAnswers::Vouch>();
    co_return FilterAnswers::Vouch{repository, repository, **main};
}

// The answer for the main checkout's files, whose question about the repository's filters every
// status there would ask first, made while the tips are checked. None where git does not take
// the folder for the repository's own.
QCoro::Task<std::optional<GitRunAnswer>> answerEarly(FilterAnswers filters, GitClient git, QString repository,
                                                     QString path, CancelToken token) {
    const UntilCancelled<std::optional<FilterAnswers::Vouch>> vouch =
        co_await mainVouch(repository, path, token);
    if (!vouch || !*vouch || token.isCancelled())
        co_return std::nullopt;
    co_return co_await filters.answer(git, path, {}, *vouch, RepositoryReader::statusTimeout, token);
}

// answerEarly, watched as a git step of the repository's from its start: its git left unanswered
// gives the repository up whether or not the main checkout's job, which takes the answer, has begun.
QCoro::Task<std::optional<GitRunAnswer>>
answerEarlyWatched(BranchesScanner::State& state, BranchesScanner::State::Pass& pass, FilterAnswers filters,
                   GitClient git, QString repository, QString path, CancelToken token) {
    BranchesScanner::State::GitStep asking(state, pass, repository);
    std::optional<GitRunAnswer> answer = co_await answerEarly(filters, git, repository, path, token);
    // None asked git; a refusal is Tallix's own.
    if (!answer || answer->filters().overrides || answer->filters().failure.refusal)
        asking.answered();
    co_return answer;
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

// Whether the disk holding folder answers at all (Aside::ask). Left unanswered for
// mountAnswerBound, it hangs: what is measured there ends.
QCoro::Task<bool> askMount(std::shared_ptr<Mount> mount, QString folder, std::shared_ptr<Clock> clock,
                           CancelToken pass) {
    const bool answered = co_await BranchesScanner::State::diskAnswers(folder, clock, pass);
    if (answered) {
        mount->answeredAt = clock->now();
    } else if (!pass.isCancelled()) {
        for (const CancelToken& other : QList<CancelToken>(mount->measuring))
            other.cancel();
    }
    co_return answered;
}

// False when the disk holding folder hangs, once the question to it under way has its answer.
QCoro::Task<bool> answering(std::shared_ptr<Mount> mount, QString folder) {
    if (mount->asked.isValid() && !mount->asked.isFinished())
        co_await mount->asked.result();
    co_return !Aside::hangs(folder);
}

} // namespace

QCoro::Task<bool> BranchesScanner::State::diskAnswers(QString path, std::shared_ptr<Clock> clock,
                                                      CancelToken token) {
    const CancelToken asking = token.child();
    const std::unique_ptr<ClockTimer> bound =
        clock->startTimer(BranchesScanner::mountAnswerBound, false, nullptr, [asking] { asking.cancel(); });
    const bool answered = (co_await untilCancelled(Aside::ask(path), asking)).has_value();
    if (!answered && !token.isCancelled())
        Aside::foundHung(path);
    co_return answered;
}

QCoro::Task<bool> BranchesScanner::State::askDisk(Pass& pass, QString path) {
    const std::shared_ptr<Mount> mount = pass.mount(path);
    if (!(mount->asked.isValid() && !mount->asked.isFinished()) && !Aside::hangs(path))
        mount->asked = SharedTask<bool>(askMount(mount, path, environment.clock, pass.token));
    co_return co_await answering(mount, path);
}

namespace {

// Measures one folder, or takes its cached size while young enough and still the folder's
// (never when anew); false when the pass was cut short, and then the row has taken nothing from it.
QCoro::Task<bool> measureFolder(BranchesScanner::State& state, BranchesScanner::State::Pass::Target target,
                                BranchesScanner::State::Pass& pass, QDateTime now, bool anew) {
    using State = BranchesScanner::State;
    const std::shared_ptr<State::Pass::Repository> repository = pass.repositories.value(target.repository);
    const CancelToken token = repository ? repository->token : pass.token;
    const auto unread = [&] {
        if (const auto row = state.rows.find(target.id);
            row != state.rows.end() && !row->second->facts.sizeUnread)
            row->second.edit().facts.sizeUnread = true;
    };
    // Its disk: one that hangs is not looked at again until something there answers, and one
    // being asked whether it answers is waited for. A size measured earlier in this pass stands.
    const std::shared_ptr<Mount> mount = pass.mount(target.path);
    const bool answers = co_await answering(mount, target.path);
    if (token.isCancelled())
        co_return false;
    if (!answers) {
        if (!anew)
            unread();
        co_return true;
    }
    // Everything the measurement looks at in the folder, git and du share one bound, which ends
    // this measurement alone (the row keeps its verdict), or every one on its disk when that hangs.
    const CancelToken measuring = token.child();
    const std::shared_ptr<Clock> clock = state.environment.clock;
    const QDateTime startedAt = clock->now();
    mount->measuring.append(measuring);
    const auto registered = qScopeGuard([mount, measuring] { mount->measuring.removeOne(measuring); });
    std::optional<FolderSize::Folder> folder;
    std::optional<QStringList> ignored;
    IgnoredLook ignoredLook;
    std::optional<FolderSize> size;
    QHash<QString, qint64> nested;
    {
        State::GitStep watched(
            state, pass, target.repository,
            [mount, measuring, startedAt, clock, path = target.path, passToken = pass.token] {
                if (!Aside::hangs(path) && !(mount->answeredAt && *mount->answeredAt >= startedAt) &&
                    !(mount->asked.isValid() && !mount->asked.isFinished()))
                    mount->asked = SharedTask<bool>(askMount(mount, path, clock, passToken));
                measuring.cancel();
            });
        // Its files are read as the row's status read them.
        const auto measured = state.rows.find(target.id);
        WorkItem item = measured != state.rows.end() ? *measured->second : WorkItem();
        item.worktreePath = target.path;
        const QStringList status = RepositoryReader::onFiles(item, RepositoryReader::statusArguments(true));
        const auto vouched = pass.vouches.constFind(target.path);
        const std::optional<FilterAnswers::Vouch> vouch =
            vouched == pass.vouches.cend() ? std::nullopt : std::optional(*vouched);
        // A cached size young enough, to be taken where it holds for the stamp below; looked up
        // right where it is used, as other measurements write the cache meanwhile.
        const auto young = [&]() -> const FolderSize* {
            const auto cached = state.cache.sizes.constFind(target.path);
            return !anew && !pass.force && cached != state.cache.sizes.cend() &&
                           !isOlderThan(cached->measuredAt, now, BranchesScanner::sizeLifetime)
                       ? &*cached
                       : nullptr;
        };
        // Where no young size may stand, the look git's answer for the status is made from goes
        // with the stamp: git runs there next.
        const FilterAnswers::Ahead ahead =
            vouch && !young() && state.environment.git
                ? pass.filters.lookAhead(target.path, RepositoryReader::onFiles(item, {}), target.repository)
                : FilterAnswers::Ahead();
        // As it is before anything is read in it: what the size will hold for.
        const std::optional<FileStamp> stamp = co_await runAside(
            target.path,
            [path = target.path, ahead, vouch] {
                FileStamp found = FileStamp::of(path);
                if (found.exists && vouch)
                    ahead.take(*vouch);
                return found;
            },
            measuring);
        if (token.isCancelled())
            co_return false;
        if (!stamp) {
            if (!anew)
                unread();
            co_return true;
        }
        if (const FolderSize* cached = young(); cached && cached->holdsFor(*stamp)) {
            pass.sizes.insert(target.path, cached->totalBytes);
            co_return true;
        }
        if (!state.environment.git)
            co_return true;
        folder = FolderSize::Folder::of(*stamp);
        if (!folder) {
            // No folder at its place any more: no size holds there, nor the ignored files read with it.
            state.cache.sizes.remove(target.path);
            if (const auto row = state.rows.find(target.id);
                row != state.rows.end() && (row->second->size || row->second->ignoredFiles)) {
                WorkItem& shown = row->second.edit();
                shown.size.reset();
                shown.ignoredFiles.reset();
                shown.ignoredLook = {};
            }
            unread();
            co_return true;
        }
        std::optional<CommandOutput> output;
        {
            // Git's part alone is a wait for git: a slow du is the measurement's own.
            const State::Step asking(state, pass, &State::Pass::gitWaits, target.repository);
            output = co_await untilCancelled(pass.filters.runOnFiles(*state.environment.git, target.path,
                                                                     status, BranchesScanner::statusTimeout,
                                                                     measuring, vouch, ahead),
                                             measuring);
        }
        if (token.isCancelled())
            co_return false;
        if (state.activity.kind() == BranchesActivity::Kind::waitingForGit && pass.gitWaits == 0 &&
            pass.settlingWaits == 0)
            co_await state.progressed(pass, true);
        if (output && output->usable() && !measuring.isCancelled()) {
            ignored = (co_await parsedStatus(output->standardOutput)).ignored;
            // What a clearing compares them with: measured under the same bound, or not taken. The
            // walk has a time of its own within it, past which it says where it was.
            const CancelToken walking = measuring.child();
            const std::unique_ptr<ClockTimer> walkBound =
                clock->startTimer(IgnoredEntries::timeBound, false, nullptr, [walking] { walking.cancel(); });
            const UntilCancelled<IgnoredLook> looked = co_await runAside(
                target.path,
                [path = target.path, entries = *ignored, walking] {
                    return IgnoredEntries::look(path, entries, IgnoredEntries::lookBound, walking);
                },
                measuring);
            // A walk given up may still be at work aside.
            walking.cancel();
            if (looked)
                ignoredLook = *looked;
            else
                ignored.reset();
        }
        if (ignored) {
            nested = nestedIn(target.path, pass.sizes);
            const UntilCancelled<std::optional<FolderSize>> sized = co_await untilCancelled(
                FolderSizer::measure(target.path, *ignored, nested, now, measuring, state.environment.du),
                measuring);
            if (sized)
                size = *sized;
        }
        if (size) {
            watched.answered();
            mount->answeredAt = clock->now();
        }
    }
    if (token.isCancelled())
        co_return false;
    if (size) {
        size->folder = folder;
        size->ignoredLook = ignoredLook;
        state.cache.sizes.insert(target.path, *size);
        pass.sizes.insert(target.path, size->totalBytes);
        pass.anew.insert(target.path, {target, nested});
    }
    if (const auto row = state.rows.find(target.id); row != state.rows.end()) {
        WorkItem& shown = row->second.edit();
        if (ignored) {
            shown.ignoredFiles = ignored;
            shown.ignoredLook = ignoredLook;
        }
        if (size)
            shown.size = size;
        shown.facts.sizeUnread = !size;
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

// What a repository's row jobs share.
struct RowJobs {
    BranchesScanner::State& state;
    BranchesScanner::State::Pass& pass;
    GitClient git;
    QString repository;
    QString base;
    AtRisk risk;
    CancelToken token;
    FilterAnswers filters;
    LaneHandOff& lane;
    // The main checkout's row, and its answer made early (answerEarly).
    QString mainRow;
    SharedTask<std::optional<GitRunAnswer>> mainAnswer;
    qsizetype started = 0; // jobs start in the rows' order
    qsizetype claimed = 0; // rows before it have their looks taken, or are started
};

// One row's check: its folder's look (a linked worktree's, handed on by the job that claimed it,
// or taken now), its submodules and changes, and its commits at risk where the shared walks did
// not count them.
QCoro::Task<RowCheck> checkRow(RowJobs& jobs, WorkItem item) {
    ++jobs.started;
    RepositoryReader::CheckSteps steps;
    std::optional<LaneHandOff::Look> given = co_await jobs.lane.takeFor(item.id);
    RowCheck result{item.id};
    // The look of the first row not yet started nor claimed, claimed at this job's first step
    // after git and taken in each; where git counts the row's commits at risk after its status,
    // nothing is looked at ahead. The next row's look goes with this row's steps only where both
    // are on one disk.
    LaneHandOff::Claim claim(jobs.lane);
    std::optional<LaneHandOff::Look> next;
    std::optional<qsizetype> nextAt;
    const bool handsOn = jobs.risk.counts(item);
    const QString path = item.worktreePath.value_or(QString());
    steps.afterGit = [&jobs, &claim, &next, &nextAt, handsOn, path](std::function<void()> work) {
        std::function<void()> lane;
        if (handsOn && !nextAt) {
            nextAt = std::max(jobs.started, jobs.claimed);
            jobs.claimed = *nextAt + 1;
            if (const std::optional<LaneHandOff::Look> look = jobs.lane.lookFor(*nextAt);
                look && Aside::diskOf(look->path) == Aside::diskOf(path))
                claim.take(look->id);
        }
        if (claim.holds()) {
            next = jobs.lane.lookFor(*nextAt);
            lane = jobs.lane.work(*next);
        }
        return stepAside(path, std::move(work), std::move(lane), jobs.token);
    };
    BranchesScanner::State::GitStep asking(jobs.state, jobs.pass, jobs.repository);
    // A folder git would not take for this worktree (its record may name any folder) is not read
    // at all. One it takes reads the repository's config, whose filter settings are then asked
    // about once for all of them.
    std::optional<QString> gitFolder;
    std::optional<RepositoryReader::IndexRead> index;
    FilterAnswers::Ahead ahead;
    std::optional<GitRunAnswer> answer;
    if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable) {
        const QString path = *item.worktreePath;
        const QStringList gitOptions = RepositoryReader::onFiles(item, {});
        std::optional<FilterAnswers::Vouch> vouch;
        // A linked worktree on the main branch is never cleared, but its card counts the edits
        // git is told to skip there too.
        if (!item.facts.isMainCheckout) {
            if (!given || !*given->found) {
                given = jobs.lane.lookFor(item);
                if (!co_await stepAside(given->path, jobs.lane.work(*given), {}, jobs.token))
                    co_return result;
            }
            ahead = given->ahead;
            const std::optional<WorktreeLook>& look = *given->found;
            const WorktreeIdentity::Finding& identity = look->identity;
            index = look->index;
            result.headUnreadable = identity.headUnreadable;
            result.operation = identity.operation;
            if (identity.mismatch) {
                result.worktreeMismatch = identity.mismatch;
                item.facts.folderReadable = false;
            } else {
                gitFolder = identity.gitDirectory;
                vouch = vouchOf(jobs.repository, identity);
            }
        } else if (item.id == jobs.mainRow) {
            // Made before git ran for the tips: checked again before the status, unless it lets
            // no git run, when asking again would run the git that failed it a second time.
            answer = co_await jobs.mainAnswer.result();
            steps.freshAnswer = answer && !answer->filters().overrides;
        }
        if (!answer && item.facts.isMainCheckout) {
            const UntilCancelled<std::optional<FilterAnswers::Vouch>> main =
                co_await mainVouch(jobs.repository, path, jobs.token);
            if (!main)
                co_return result;
            vouch = *main;
        }
        if (item.facts.folderReadable && !answer) {
            answer =
                co_await jobs.filters.answer(jobs.git, path, gitOptions, vouch,
                                             RepositoryReader::statusTimeout, jobs.token, std::move(ahead));
            steps.freshAnswer = true;
        }
        if (answer && answer->vouch())
            jobs.pass.vouches.insert(path, *answer->vouch());
    }
    RepositoryReader::RowProbe& probe = result.probe;
    const bool readsChanges = item.worktreePath && item.facts.folderExists && item.facts.folderReadable;
    bool steppedLast = false;
    if (readsChanges && gitFolder && !item.facts.isMainCopy) {
        // Its submodules as the clearing asks before it moves the folder, from the index its
        // status goes with.
        RepositoryReader::FilesCheck files =
            co_await RepositoryReader::checkFiles(jobs.git, item, *gitFolder, RepositoryReader::statusTimeout,
                                                  jobs.token, answer, index, std::move(steps));
        result.holdsSubmodule = files.submodules.holds;
        result.submodulesUnread = files.submodules.unread;
        probe.counts = files.changes.counts;
        probe.changesUnread = std::move(files.changes.refusal);
        probe.hiddenEdits = std::move(files.changes.hiddenEdits);
        steppedLast = files.changes.steppedAfterLastGit;
    } else if (readsChanges) {
        // A linked worktree on the main branch is never cleared: its submodules are not asked
        // about.
        RepositoryReader::Changes found =
            co_await RepositoryReader::changes(jobs.git, item, gitFolder, RepositoryReader::statusTimeout,
                                               jobs.token, answer, std::nullopt, std::move(steps));
        probe.counts = found.counts;
        probe.changesUnread = std::move(found.refusal);
        probe.hiddenEdits = std::move(found.hiddenEdits);
        steppedLast = found.steppedAfterLastGit;
    }
    // Made after the row's last git run: no git runs in this job before the next row's status.
    if (steppedLast)
        claim.handOn(std::move(next));
    if (!jobs.risk.counts(item))
        probe.commitsAtRisk =
            co_await RepositoryReader::commitsAtRisk(jobs.git, item, jobs.repository, jobs.base, jobs.token);
    else
        probe.commitsAtRisk = jobs.risk.count(item);
    if ((probe.counts || !readsChanges || result.submodulesUnread) && probe.commitsAtRisk)
        asking.answered();
    co_return result;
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
    // The answer for the main checkout's files, whose question about the repository's filters
    // every status would ask first, is made while its tips are checked; its job checks it again.
    QString mainRow;
    SharedTask<std::optional<GitRunAnswer>> mainAnswer;
    for (const auto& [id, row] : reread)
        if (row.facts.isMainCheckout && row.worktreePath && row.facts.folderExists &&
            row.facts.folderReadable) {
            mainRow = id;
            mainAnswer = SharedTask<std::optional<GitRunAnswer>>(
                answerEarlyWatched(*this, pass, filters, git, repository, *row.worktreePath, token));
            break;
        }
    // The answer made early ends before the check does (at once where it was cut short): its
    // watch is the pass's.
    const auto ended = [&](bool whole) -> QCoro::Task<bool> {
        if (mainAnswer.isValid())
            co_await mainAnswer.result();
        co_return whole;
    };

    if (!co_await checkTips(repository, reread, pass, base, token))
        co_return co_await ended(false);

    // Uncommitted changes per worktree; commits at risk for all tips in one walk each for
    // branches and for detached copies.
    QStringList branchTips, detachedTips;
    for (const auto& [id, item] : reread)
        if (item.tip)
            (item.branch ? branchTips : detachedTips).append(*item.tip);
    branchTips.removeDuplicates();
    detachedTips.removeDuplicates();
    AtRisk risk;
    if (!branchTips.isEmpty()) {
        GitStep asking(*this, pass, repository);
        risk.branches = co_await TipCheck::commitsAtRisk(
            git, repository, branchTips, {QStringLiteral("--remotes"), QStringLiteral("--tags"), base},
            token);
        if (risk.branches)
            asking.answered();
    }
    if (!detachedTips.isEmpty() && !token.isCancelled()) {
        GitStep asking(*this, pass, repository);
        risk.detached = co_await TipCheck::commitsAtRisk(
            git, repository, detachedTips,
            {QStringLiteral("--branches"), QStringLiteral("--tags"), QStringLiteral("--remotes")}, token);
        if (risk.detached)
            asking.answered();
    }
    if (token.isCancelled())
        co_return co_await ended(false);

    // A row whose folder is not read and whose commits at risk were counted above needs no job:
    // it is settled here, all such rows at once.
    QList<WorkItem> probed;
    int settledHere = 0;
    for (auto& [id, item] : reread) {
        if ((item.worktreePath && item.facts.folderExists && item.facts.folderReadable) ||
            !risk.counts(item)) {
            probed.append(item);
            continue;
        }
        RowCheck result{id};
        result.probe.commitsAtRisk = risk.count(item);
        result.settle(item.facts);
        ++settledHere;
    }
    if (settledHere > 0) {
        countChecked(settledHere);
        co_await progressed(pass);
        if (token.isCancelled())
            co_return co_await ended(false);
    }
    LaneHandOff lane(repository, probed, filters);
    RowJobs jobs{*this, pass, git, repository, base, risk, token, filters, lane, mainRow, mainAnswer};
    co_await forEachBounded<WorkItem, RowCheck>(
        probed, [&jobs](WorkItem item) { return checkRow(jobs, std::move(item)); },
        [&](RowCheck result) -> QCoro::Task<void> {
            // A check cut short would read as a folder git could not read.
            if (token.isCancelled())
                co_return;
            if (const auto row = reread.find(result.id); row != reread.end()) {
                result.diskHangs = row->second.worktreePath && Aside::hangs(*row->second.worktreePath);
                result.settle(row->second.facts);
            }
            countChecked(1);
            co_await progressed(pass);
        },
        token);
    co_return co_await ended(!token.isCancelled());
}

namespace {

using State = BranchesScanner::State;

// The main branch's patch ids, unless building them ran out of time lately for this commit; the
// record keeps what came of it.
QCoro::Task<BranchesScanner::IndexUpdate> updatedIndex(State& state, QString repository, QString base,
                                                       BranchesCacheFile::Repository& record,
                                                       CancelToken token) {
    const QDateTime startedAt = state.environment.now();
    const bool waitForIndex =
        record.indexTimeout && record.indexTimeout->baseCommit == base &&
        !isOlderThan(record.indexTimeout->at, startedAt, BranchesScanner::indexRetryDelay);
    BranchesScanner::IndexUpdate update;
    if (!waitForIndex && state.environment.updateIndex)
        update = co_await state.environment.updateIndex(*state.environment.git, repository, base,
                                                        record.index, token);
    if (update.index) {
        record.index = update.index;
        record.indexTimeout.reset();
    } else if (update.timedOut) {
        record.indexTimeout = BranchesCacheFile::IndexTimeout{base, startedAt};
    }
    co_return update;
}

// The rows' tips in row order, each once.
QStringList tipsOf(const State::Rows& rows) {
    QStringList tips;
    QSet<QString> seen;
    for (const auto& [id, row] : rows)
        if (row.tip && !seen.contains(*row.tip)) {
            seen.insert(*row.tip);
            tips.append(*row.tip);
        }
    return tips;
}

// The tips whose facts are checked again: evidence is final; facts without it hold until main
// moves.
QStringList tipsToCheck(const QStringList& tips, const BranchesCacheFile::Repository& record,
                        const QString& base) {
    QStringList toCheck;
    for (const QString& tip : tips) {
        const auto facts = record.tips.constFind(tip);
        if (facts == record.tips.cend() || (!facts->merge && facts->baseCommit != base))
            toCheck.append(tip);
    }
    return toCheck;
}

struct CheckedTips {
    QHash<QString, TipFacts> facts;
    QHash<QString, qint64> ownCommits; // of the tips walked together
};

// The tips' facts as the scan finds them: one walk and one patch-id run for them all, the tips
// it can't settle one by one. What was found before a cancel (the walk's whole, each one-by-one
// answer) is given; nothing after.
QCoro::Task<CheckedTips> checkedTips(State& state, State::Pass& pass, QString repository, QString base,
                                     MainBranchIndex index, QStringList toCheck, CancelToken token) {
    const GitClient git = *state.environment.git;
    CheckedTips checked;
    std::optional<TipCheck::FirstParentLine> line;
    {
        State::GitStep asking(state, pass, repository);
        line = co_await TipCheck::firstParentLine(git, repository, base, token, MergeDetector::historyLimit);
        if (line)
            asking.answered();
    }
    if (token.isCancelled() || !line)
        co_return checked;
    TipCheck::Batch batch;
    {
        State::GitStep asking(state, pass, repository);
        batch = co_await TipCheck::many(git, repository, toCheck, base, index, *line, token);
        if (batch.uncounted.isEmpty())
            asking.answered();
    }
    if (token.isCancelled())
        co_return checked;
    checked.facts = batch.facts;
    checked.ownCommits = batch.ownCommits;
    using Pending = std::pair<QString, std::optional<qint64>>;
    QList<Pending> pending;
    for (auto it = batch.unsettled.cbegin(); it != batch.unsettled.cend(); ++it)
        pending.append({it.key(), it.value()});
    for (const QString& tip : batch.uncounted)
        pending.append({tip, std::nullopt});
    using Checked = std::pair<QString, std::optional<TipFacts>>;
    co_await forEachBounded<Pending, Checked>(
        pending,
        [&state, &pass, git, repository, base, index, line = *line,
         token](Pending tip) -> QCoro::Task<Checked> {
            State::GitStep asking(state, pass, repository);
            std::optional<TipFacts> facts =
                co_await TipCheck::one(git, repository, tip.first, base, index, line, tip.second, token);
            if (facts)
                asking.answered();
            co_return Checked{tip.first, std::move(facts)};
        },
        [&](Checked found) -> QCoro::Task<void> {
            if (found.second && !token.isCancelled())
                checked.facts.insert(found.first, *found.second);
            co_return;
        },
        token);
    co_return checked;
}

// Each row's own commits and merge: the facts found now (fresh), else those kept.
void takeTipFacts(State::Rows& rows, const QHash<QString, TipFacts>& fresh,
                  const QHash<QString, TipFacts>& kept) {
    for (auto& [id, item] : rows) {
        if (!item.tip) {
            item.facts.ownCommits = 0;
            continue;
        }
        const auto found = fresh.constFind(*item.tip);
        const auto old = kept.constFind(*item.tip);
        const TipFacts* facts = found != fresh.cend() ? &*found : (old != kept.cend() ? &*old : nullptr);
        if (facts) {
            item.facts.ownCommits = facts->ownCommits;
            item.facts.merge = facts->merge;
        }
    }
}

// The tips' subjects: those known kept, the others asked of git (together, then the ones that
// can't be settled so one by one). counted: the own commits of the tips walked together.
QCoro::Task<QHash<QString, QString>> subjectsOf(State& state, State::Pass& pass, QString repository,
                                                QString base, const State::Rows& rows, QStringList tips,
                                                QHash<QString, QString> subjects,
                                                QHash<QString, qint64> counted, CancelToken token) {
    const GitClient git = *state.environment.git;
    const QSet<QString> known(tips.cbegin(), tips.cend());
    subjects.removeIf([&](const QHash<QString, QString>::iterator& it) { return !known.contains(it.key()); });
    QHash<QString, std::optional<MergeEvidence>> mergeByTip;
    for (const auto& [id, row] : rows)
        if (row.tip && !mergeByTip.contains(*row.tip))
            mergeByTip.insert(*row.tip, row.facts.merge);
    QList<TipCheck::SubjectRequest> wanted;
    for (const QString& tip : std::as_const(tips))
        if (!subjects.contains(tip))
            wanted.append({tip, counted.contains(tip) ? std::optional(counted.value(tip)) : std::nullopt,
                           mergeByTip.value(tip)});
    if (wanted.isEmpty())
        co_return subjects;
    TipCheck::Subjects found;
    {
        State::GitStep asking(state, pass, repository);
        found = co_await TipCheck::subjects(git, repository, base, wanted, token);
        if (!found.subjects.isEmpty() || found.unsettled.isEmpty())
            asking.answered();
    }
    if (token.isCancelled())
        co_return subjects;
    subjects.insert(found.subjects);
    using Found = std::pair<QString, std::optional<QString>>;
    co_await forEachBounded<QString, Found>(
        found.unsettled,
        [&state, &pass, git, repository, base, mergeByTip, token](QString tip) -> QCoro::Task<Found> {
            State::GitStep asking(state, pass, repository);
            std::optional<QString> subject =
                co_await TipCheck::subject(git, repository, tip, base, mergeByTip.value(tip), token);
            if (subject)
                asking.answered();
            co_return Found{tip, std::move(subject)};
        },
        [&](Found one) -> QCoro::Task<void> {
            if (one.second && !token.isCancelled())
                subjects.insert(one.first, *one.second);
            co_return;
        },
        token);
    co_return subjects;
}

void takeSubjects(State::Rows& rows, const QHash<QString, QString>& subjects) {
    for (auto& [id, row] : rows)
        if (row.tip) {
            const auto subject = subjects.constFind(*row.tip);
            row.subject = subject == subjects.cend() ? std::nullopt : std::optional(*subject);
        }
}

} // namespace

QCoro::Task<bool> BranchesScanner::State::checkTips(QString repository, Rows& reread, Pass& pass,
                                                    QString base, CancelToken token) {
    BranchesCacheFile::Repository record = cache.repositories.value(repository);
    const IndexUpdate update = co_await updatedIndex(*this, repository, base, record, token);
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
    // Facts found against an index that could not be built hold for this pass alone.
    const bool saveFacts = update.index.has_value();
    const MainBranchIndex index = update.index.value_or(MainBranchIndex{base, {}});

    const QStringList tips = tipsOf(reread);
    CheckedTips checked;
    if (const QStringList toCheck = tipsToCheck(tips, record, base); !toCheck.isEmpty())
        checked = co_await checkedTips(*this, pass, repository, base, index, toCheck, token);
    QHash<QString, TipFacts> unsaved;
    (saveFacts ? record.tips : unsaved).insert(checked.facts);
    if (cutShort())
        co_return false;
    const QSet<QString> known(tips.cbegin(), tips.cend());
    record.tips.removeIf(
        [&](const QHash<QString, TipFacts>::iterator& it) { return !known.contains(it.key()); });
    takeTipFacts(reread, unsaved, record.tips);

    const QHash<QString, QString> subjects =
        co_await subjectsOf(*this, pass, repository, base, reread, tips,
                            record.subjects.value_or(QHash<QString, QString>()), checked.ownCommits, token);
    if (cutShort())
        co_return false;
    takeSubjects(reread, subjects);
    record.subjects = subjects;
    cache.repositories.insert(repository, record);
    co_await publishIfDue(pass.publish);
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
        if (row->repositoryID == repository && isMeasurable(*row))
            targets.append({id, *row->worktreePath, repository});
    nestedFirst(targets);
    QList<Pass::Target> measuredHere;
    for (const Pass::Target& target : std::as_const(targets)) {
        // A worktree of another repository inside it is measured first, which may take that
        // repository's time: this one waits for the pass's end rather than for that.
        const bool holdsOther = std::any_of(rows.cbegin(), rows.cend(), [&](const auto& other) {
            const WorkItem& row = *other.second;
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
        if (row->worktreePath)
            paths.insert(*row->worktreePath);
    cache.sizes.removeIf(
        [&](const QHash<QString, FolderSize>::iterator& it) { return !paths.contains(it.key()); });
}

} // namespace tallix
