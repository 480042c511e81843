#pragma once
// A scan pass: its count, its repositories' parts, and the watches on their steps.
#include "core/async/RunAside.h"
#include "core/branches/BranchesScannerState.h"

namespace tallix {

// What a pass has counted for its progress line. Each figure only grows: repositories checked
// of those located while any is still unread, then rows checked of all rows once every
// repository is read and the rows have caught up, then folders measured of all to measure.
// The line turns to rows where the count advances, never where it is read.
class PassCount {
  public:
    void located(int repositories) {
        m_repositories = repositories;
        followRows();
    }
    // A repository read, with its rows.
    void read(int rows) {
        ++m_repositoriesRead;
        m_rows += rows;
        followRows();
    }
    void rowsChecked(int rows) {
        m_rowsChecked += rows;
        followRows();
    }
    // A repository whose rows were all checked.
    void repositoryChecked() {
        ++m_repositoriesChecked;
        followRows();
    }
    void toMeasure(int folders) { m_folders += folders; }
    void measured(int folders) { m_foldersMeasured += folders; }

    BranchesActivity activity() const {
        if (m_repositoriesChecked < m_repositories || m_folders == 0)
            return m_countsRows ? BranchesActivity::checking(m_rowsChecked, m_rows)
                                : BranchesActivity::checking(m_repositoriesChecked, m_repositories);
        return BranchesActivity::measuring(m_foldersMeasured, m_folders);
    }

  private:
    // Once every row is known, and only where neither figure nor their share goes back.
    void followRows() {
        if (!m_countsRows && m_repositoriesChecked < m_repositories && m_repositoriesRead == m_repositories &&
            m_rowsChecked >= m_repositoriesChecked && m_rows >= m_repositories &&
            qint64(m_rowsChecked) * m_repositories >= qint64(m_repositoriesChecked) * m_rows)
            m_countsRows = true;
    }

    int m_repositories = 0; // located
    int m_repositoriesRead = 0;
    int m_repositoriesChecked = 0;
    int m_rows = 0; // of the repositories read
    int m_rowsChecked = 0;
    int m_folders = 0; // to measure, of the repositories checked
    int m_foldersMeasured = 0;
    bool m_countsRows = false;
};

struct BranchesScanner::State::Pass {
    // A folder to measure.
    struct Target {
        QString id;
        QString path;
        QString repository;
    };
    // A folder measured anew, with the totals of the worktrees inside it that were subtracted.
    struct Measured {
        Target target;
        QHash<QString, qint64> nested;
    };
    // What the pass asks of one disk (Aside::diskOf). A measurement past its bound costs its
    // own size. When nothing there answered since it began (or a look there outlasted its
    // bound), the disk itself is asked something small (mountAnswerBound); unanswered, it hangs
    // (Aside::foundHung): what waits there ends with it and nothing more there is looked at
    // until something there answers. So a slow folder, or two, cost their own sizes, and a hung
    // mount one bound (and that short wait), not one per folder.
    struct Mount {
        std::optional<QDateTime> answeredAt; // the last answer there: a size, or the disk's own
        QList<CancelToken> measuring;
        SharedTask<bool> asked; // the disk's own answer, while awaited: whether it came
    };
    // One repository's part of the pass.
    struct Repository {
        QString name;
        // A child of the pass's token, for all its git: giving the repository up cancels it alone.
        CancelToken token;
        bool givenUp = false;
        // Given up while a look of Tallix's own into its files waited, not git.
        bool waitedOnDisk = false;
        // Its rows read again, until their check ends; what the count took of it so far.
        std::optional<Rows> reread;
        int rows = 0;
        int rowsChecked = 0;
        int folders = 0;
        int foldersMeasured = 0;
        bool read = false;
        bool checked = false;
        bool settled = false; // once given up
        LocatedRepository located;
    };

    CancelToken token;
    Publish publish;
    bool force = false;
    FilterAnswers filters; // shared by every row of the pass
    // What git named each folder its row's check read, by folder: its size's status shares the
    // repository's answer about filters as that check did.
    QHash<QString, FilterAnswers::Vouch> vouches;
    // The running processes, listed while the first repositories are read; every step that links
    // rows to them waits for the list first (listProcesses).
    SharedTask<QList<WorkProcess>> processListing;
    std::optional<QList<WorkProcess>> listedProcesses;
    Settling settling;
    PassCount count;
    bool publishedRows = false;
    bool listedAfterSettling = false;
    // The repositories' steps under way: waiting for the launch's run, waiting for git (reading,
    // checking, asking for ignored files), read and not done yet.
    int settlingWaits = 0;
    int gitWaits = 0;
    int working = 0;
    // The repository of each wait under way, the oldest first: the waiting line names them.
    QStringList waitingIn;
    std::unique_ptr<ClockTimer> waitNotice;
    QHash<QString, std::shared_ptr<Repository>> repositories; // by id, once started
    QSet<QString> measuredRepositories;
    QHash<QString, qint64> sizes;                  // folder totals known in this pass
    QHash<QString, Measured> anew;                 // by folder
    QHash<QString, std::shared_ptr<Mount>> mounts; // by disk
    QList<Target> leftForTheEnd;

    // The disk holding path.
    std::shared_ptr<Mount> mount(const QString& path) {
        std::shared_ptr<Mount>& slot = mounts[Aside::diskOf(path)];
        if (!slot)
            slot = std::make_shared<Mount>();
        return slot;
    }

    // The processes, once listed.
    QCoro::Task<const QList<WorkProcess>*> listProcesses() {
        if (!listedProcesses) {
            QList<WorkProcess> listed = co_await processListing.result();
            // Another step may have taken the list meanwhile: one copy is kept.
            if (!listedProcesses)
                listedProcesses = std::move(listed);
        }
        co_return &*listedProcesses;
    }

    // The names of the repositories waits are under way in, the one waiting longest first.
    QStringList waitingNames() const {
        QStringList names;
        for (const QString& id : waitingIn)
            if (const std::shared_ptr<Repository> repository = repositories.value(id);
                repository && !names.contains(repository->name))
                names.append(repository->name);
        return names;
    }
};

struct BranchesScanner::State::Step {
    State& state;
    Pass& pass;
    int Pass::* counter;
    QString repository; // none: a wait of the pass's own

    Step(State& s, Pass& p, int Pass::* c, QString r = {})
        : state(s), pass(p), counter(c), repository(std::move(r)) {
        ++(pass.*counter);
        if (!repository.isEmpty())
            pass.waitingIn.append(repository);
        state.armWaitNotice(pass);
    }
    ~Step() {
        --(pass.*counter);
        if (!repository.isEmpty())
            pass.waitingIn.removeOne(repository);
        state.armWaitNotice(pass);
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
};

// A git step of one repository's pass. Git gets gitAnswerBound to answer it: when its time
// passes first on the scanner's clock, or the step ends unanswered after gitGaveNoAnswer (git's
// own time-out came first), the step is overdue. By default that gives the repository up, so a
// repository where git hangs costs the pass one such wait, not one per step; a step that asks
// for less than the repository's verdicts (a folder's measurement) says what it costs instead.
struct BranchesScanner::State::GitStep {
    GitStep(State& state, Pass& pass, const QString& repository, std::function<void()> overdue = {})
        : m_clock(state.environment.clock), m_repository(pass.repositories.value(repository)),
          m_startedAt(m_clock->now()), m_overdue(overdue ? std::move(overdue) : [&state, &pass, repository] {
              state.giveUp(pass, repository);
          }) {
        if (m_repository)
            m_timer = m_clock->startTimer(gitAnswerBound, false, nullptr, [this] { end(); });
    }
    ~GitStep() {
        m_timer.reset();
        if (m_repository && !m_answered && !m_repository->token.isCancelled() &&
            m_startedAt.msecsTo(m_clock->now()) >= qint64(gitGaveNoAnswer.count()))
            end();
    }
    GitStep(const GitStep&) = delete;
    GitStep& operator=(const GitStep&) = delete;

    // Git answered what the step asked.
    void answered() { m_answered = true; }

  private:
    void end() {
        if (!std::exchange(m_ended, true))
            m_overdue();
    }

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Pass::Repository> m_repository;
    QDateTime m_startedAt;
    std::function<void()> m_overdue;
    std::unique_ptr<ClockTimer> m_timer;
    bool m_answered = false;
    bool m_ended = false;
};

} // namespace tallix
