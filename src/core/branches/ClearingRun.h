#pragma once
// One clearing run: the rows the user reviewed, taken in batches. Each batch's repositories are
// read once; each row is looked at against that read, ahead of its turn where it can be (while the
// row before it goes), and checked again at its turn, right before the step each check guards. A
// look made ahead may refuse a row early; it never lets one go. The run reaches the scanner through
// ClearingRun::Scanner alone.
//
// A row's checks, and when each is made:
//
//   ahead, against the batch's read (lookAhead):
//     the repository read; the row still listed, on the branch and tip reviewed; a folder gone
//     since the review not back; its folder as git takes it, no operation under way, not locked;
//     no Restore of it under way; nothing running there (the batch's list of programs) and no
//     recent session; its commits as the scan judged them against the main branch (merge
//     evidence, commits on no remote, tag or main); the board's rules over all of it.
//   a worktree row at its turn (WorkDeleter::perform, before its first change):
//     git's list of the worktrees (the batch's): still listed, a lock, a worktree inside it, a
//     second record naming it, its branch checked out elsewhere; its folder as git takes it, what
//     its HEAD names, its lock, an operation under way; a rebase or bisect holding its branch; a
//     detached HEAD's commit (git); its branch's tip and its stashes (branchAtItsTurn, beside the
//     rest: the record's save waits for it); its submodules and files, changed, untracked and
//     ignored, from one read of its index and one status (each ignored entry outside the cache
//     folders measured, its files, bytes and newest change, against the review's: IgnoredEntries).
//   right before the move, with nothing between:
//     the folder itself (its inode, its .git), the programs with a file or folder in it, an
//     operation under way, its lock, what its HEAD names, its own settings (config.worktree,
//     sparse-checkout) as its record keeps them; its branch's tip and the stash log as git's files
//     hold them, against its turn's read (lastLookAt: no stash of its own or one whose branch can't
//     be told since).
//   once moved aside, before git lets it go:
//     its .git; its files again (one status, ignored entries too); the programs in it, then, read
//     after them, what git keeps of it in its own folder (an operation, its lock, its HEAD, its
//     own settings) and the last look's branch and stash log, and nothing back at its place.
//   its branch, a worktree row's after the folder, the branch rows' of a repository together:
//     checked out or held now, a symbolic ref now; the transaction names the tip reviewed, and
//     follows no symbolic ref, so a commit made in the moved folder after its last look keeps the
//     branch, said with its folder cleared (Ending::branchAfterTheFolder); what holds a branch is
//     looked at again right after it.
#include "core/async/CancelToken.h"
#include "core/async/ResumeOnce.h"
#include "core/async/SharedTask.h"
#include "core/branches/BranchesCacheFile.h"
#include "core/branches/BranchesScanner.h"
#include "core/branches/DeletionLog.h"
#include "core/branches/TipCheck.h"
#include "core/git/ChangeSinceReview.h"
#include "core/git/LocatedRepository.h"
#include "core/git/RepositorySnapshot.h"
#include "core/git/WorkFacts.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/reading/FilterAnswers.h"
#include "core/git/reading/RepositoryReader.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace tallix {

class ClearingRun : public std::enable_shared_from_this<ClearingRun> {
  public:
    // Called each time a record saying a branch went is written alone, with whether rows of its
    // batch were still to save then, where a test counts them; none otherwise.
    static inline std::atomic<void (*)(bool rowsToSave)> aloneWatch{nullptr};

    // What a run asks of the scanner, and all it changes there.
    class Scanner {
      public:
        virtual ~Scanner() = default;

        virtual const BranchesScanner::Environment& environment() const = 0;
        // The repository as the scan located it; none when the scan no longer reads it.
        virtual std::optional<LocatedRepository> located(const QString& repository) const = 0;
        // What the scan found of the repository's tips and main branch; none when it has nothing.
        virtual std::optional<BranchesCacheFile::Repository> scanned(const QString& repository) const = 0;
        virtual SessionLogIndex sessions() const = 0;
        // Whether a Restore has begun on a record naming the row and not finished.
        virtual bool isBeingRestored(const WorkItem& row) const = 0;
        // A look of the run's own into a folder: aside on its disk's lane, bounded.
        virtual RepositoryReader::LookAside looksAt(QString path, CancelToken token) = 0;
        // Each disk of a row whose look got no answer asked about itself.
        virtual QCoro::Task<void> askDisks(QList<WorkItem> rows, CancelToken token) = 0;

        // The run has cleared or refused done of its rows.
        virtual QCoro::Task<void> progressed(int done, int of) = 0;
        // The scan's facts of a tip, or a folder's size, no longer hold.
        virtual void forgetTip(const QString& repository, const QString& tip) = 0;
        virtual void forgetSize(const QString& folder) = 0;
        // Saves the records, under way, before their rows' first change; why not (then nothing of
        // them is kept). again: each takes the place of its record saved before.
        virtual QCoro::Task<std::optional<QString>> beginRecords(QList<DeletionRecord> records,
                                                                 bool again) = 0;
        // The same, saved again, with the log's next write; the number written() then awaits.
        virtual QCoro::Task<quint64> beginRecordsLater(QList<DeletionRecord> records) = 0;
        // Once what beginRecordsLater gave that number is on disk: at once where a write since took
        // it, else with a write now; why it is not (then it is kept for a later write).
        virtual QCoro::Task<std::optional<QString>> written(quint64 change) = 0;
        // Whether a write took what beginRecordsLater gave that number.
        virtual bool onDisk(quint64 change) const = 0;
        // Changes to the log that go with its next write.
        virtual void changeLogLater(QList<DeletionLog::Change> changes) = 0;
        // Records whose end a write has carried: nothing in this process holds them any more.
        virtual void recordsEnded(const QList<QUuid>& ids) = 0;
        // The record as the log keeps it (its worktree's own files may have given way for room).
        virtual std::optional<DeletionRecord> logged(const QUuid& id) const = 0;
        // The row is cleared: gone from the board.
        virtual void cleared(const QString& rowID) = 0;
        // Deletes a folder moved aside, in the background.
        virtual void removeInBackground(const FolderRemoval::MovedFolder& folder,
                                        const PendingRemovals& pending, const QString& original) = 0;
    };

    // The worktrees (normalized) whose folder a move note keeps aside, and why.
    using MovedAside = QMap<QString, WorkFacts::KeptAside>;

    // One outcome per row cleared or refused, in order (fewer when a stop came), and the records
    // whose end is not on disk yet: the run's last write carries it.
    struct Cleared {
        QList<DeletionOutcome> outcomes;
        QList<QUuid> unwritten;
    };
    // Clears the rows in their order, each batch of them against one read of its repositories.
    // stop: ends the run between two steps of a row before its first change (that row and every
    // row after it have no outcome); rowToken: ends a row once begun (only the scanner going).
    static QCoro::Task<Cleared> clear(std::shared_ptr<Scanner> scanner, GitClient git, QList<WorkItem> rows,
                                      MovedAside movedAside, PendingRemovals pending, CancelToken stop,
                                      CancelToken rowToken);
    // A worktree whose folder a clearing keeps aside is not "already gone": its row offers nothing
    // to forget git's record of it while the note stays, and says why.
    static void keepNotGone(WorkItem& item, const MovedAside& movedAside);

    // What one row's look ahead and its turn read of the batch: why it stays, if it does.
    using Refusal = std::optional<QString>;

    // The main-branch index and first-parent line of one base commit are read once per run, and
    // only where a tip's merge evidence is not known yet: every row of a repository is looked at
    // against the same base.
    struct Base {
        bool read = false; // index and line asked for
        std::optional<MainBranchIndex> index;
        std::optional<TipCheck::FirstParentLine> line;
        QHash<QString, TipFacts> tips; // found in this run against this base, by tip
    };
    // One batch's read of a repository its rows are in, and what follows from it for them.
    struct Fresh {
        std::optional<ChangeSinceReview::Kind> gone;
        std::optional<QString> unread; // why it could not be read
        RepositorySnapshot snapshot;
        QList<WorkItem> rows;
        QHash<QString, qsizetype> byID;
        QString base;
        BranchesScanner::Links links;
        QHash<QString, TipFacts> tips; // the batch's tips against the base
        std::optional<QHash<QString, qint64>> branchesAtRisk;
        std::optional<QHash<QString, qint64>> detachedAtRisk;
    };
    // A batch's read: each of its repositories, and what runs.
    struct Read {
        QHash<QString, Fresh> fresh; // by repository
        std::optional<QList<WorkProcess>> processes;
        std::chrono::nanoseconds cost{0}; // how long it took to make
        // Its first row's look against it, where the read was made ahead of its batch.
        struct First {
            QString rowID;
            Refusal refusal;
        };
        std::optional<First> first;
    };

    ClearingRun(std::shared_ptr<Scanner> scanner, GitClient git, MovedAside movedAside,
                PendingRemovals pending, CancelToken stop, CancelToken rowToken);

  private:
    // One batch's outcomes, up to where a stop came; what it cost whatever its size (its read, made
    // ahead or not, and its records' write), and how long it waited for its read; the records whose
    // end is not on disk yet (the next write carries it); and the read of the rows that follow,
    // begun while its last worktree row went.
    struct Batch {
        QList<DeletionOutcome> outcomes;
        std::chrono::nanoseconds fixedCost{0};
        std::chrono::nanoseconds readCost{0};
        std::chrono::nanoseconds waited{0};
        QList<QUuid> finishing;
        SharedTask<Read> followingRead;
    };
    // What a batch starts while a worktree row goes, once the row's record is begun: the next row's
    // look ahead, or at its last row the next batch's read. Its rows' steps share it with the batch,
    // which owns nothing they reach.
    struct Ahead {
        SharedTask<Refusal> lookAhead;
        qsizetype of = -1; // the row it looks at
        SharedTask<Read> followingRead;
    };
    QCoro::Task<Cleared> run(QList<WorkItem> rows);
    // begunRead: the batch's read begun before (of as many rows as the batch or more), else made
    // first. following: the rows after the batch that the next one may hold.
    QCoro::Task<Batch> clearBatch(QList<WorkItem> batch, SharedTask<Read> begunRead,
                                  QList<WorkItem> following);
    // How a worktree row ended: its outcome, decided once from what its steps found, and its record
    // whose end the next write carries. None: a stop came before its first change (untouched).
    struct WorktreeEnd {
        DeletionOutcome outcome;
        std::optional<QUuid> finishing;
    };
    using WorktreeEnding = SharedTask<std::optional<WorktreeEnd>>;
    // A worktree row at its turn, against the batch's read (git's list of the worktrees): its end,
    // and whether its folder, moved aside, passed its last check while git's removal and its
    // branch's step are still to come (then said true at once, else false at its end). begins: what
    // to start once its record is begun; before: the worktree row before it, whose branch step goes
    // first.
    struct WorktreeRow {
        WorktreeEnding ended;
        std::shared_ptr<ResumeOnce<bool>> checked;
    };
    // What a worktree row's steps find from its turn to its end, held by them alone.
    struct WorktreeTurn;
    // The saves of a batch's worktree rows, which the records saying a row's branch went ride on:
    // such a record, which must be on disk before that branch's settings leave the config, goes
    // with the first row's save made after it, a write the run makes anyway. No save waits for one:
    // a row's save would wait for the row before's git removal and branch. Once every row of the
    // batch has begun, a record still waiting is written by its own row.
    struct Saves {
        // Each record waiting, told after every save (true), or once no row will save (false).
        QList<std::shared_ptr<ResumeOnce<bool>>> waiting;
        bool over = false;

        void made() { tell(true); }
        void end() {
            over = true;
            tell(false);
        }

      private:
        void tell(bool saved) {
            for (const std::shared_ptr<ResumeOnce<bool>>& record : std::exchange(waiting, {}))
                record->resume(saved);
        }
    };
    WorktreeRow clearWorktree(WorkItem row, std::shared_ptr<const Read> read, std::function<void()> begins,
                              WorktreeEnding before, std::shared_ptr<Saves> saves);
    QCoro::Task<std::optional<WorktreeEnd>> worktreeSteps(WorkItem row, std::shared_ptr<const Read> read,
                                                          std::function<void()> begins, WorktreeEnding before,
                                                          std::shared_ptr<WorktreeTurn> turn);
    // A worktree row's record saying its branch went, saved with the next row's save made after it
    // where the run went on (Saves), else at once.
    static QCoro::Task<std::optional<QString>> branchGoneSaved(std::shared_ptr<Scanner> scanner,
                                                               DeletionRecord record,
                                                               std::shared_ptr<WorktreeTurn> turn);
    // Saves a worktree row's record, under way, once its branch read at its turn came back unchanged
    // (else that read's refusal, kept in the turn, and nothing saved); saved again, in place of the
    // one begun. The turn hears once the first save landed.
    static QCoro::Task<std::optional<QString>> beginAtItsTurn(std::shared_ptr<Scanner> scanner,
                                                              DeletionRecord record,
                                                              std::shared_ptr<WorktreeTurn> turn);
    // The row's steps, then the turn told that they ended (a row refused never begins its record).
    static QCoro::Task<DeletionOutcome> endsTelling(SharedTask<DeletionOutcome> steps,
                                                    std::shared_ptr<WorktreeTurn> turn);
    // Until the row has ended, if there is one.
    static QCoro::Task<void> endOf(WorktreeEnding row);
    // How a worktree row ends, from its steps' outcome and what they found (the turn's).
    enum class Ending {
        asTheStepsSay,   // deleted, failed, or left for the next start, as its steps said
        stopped,         // a stop came before its first change: untouched, and no outcome
        branchAtItsTurn, // its branch or stashes, read at its turn, changed since the review
        atTheMove,       // the last look before the move, or once moved, found them changed since
        refused,         // a check said no, and nothing of it changed
        // Its folder went, then its branch's step found the branch changed since (a commit made in
        // the folder after its last look, before git let it go): the folder is cleared, the branch
        // stays.
        branchAfterTheFolder,
    };
    static Ending ending(const DeletionOutcome& steps, const WorktreeTurn& turn, bool stopped);
    // The row's outcome, decided once from its ending; none where a stop came first.
    QCoro::Task<std::optional<DeletionOutcome>> decided(WorkItem row, DeletionOutcome steps,
                                                        std::shared_ptr<const WorktreeTurn> turn);
    // The branch rows of one repository, together: their outcomes in their order, what the step
    // cost whatever the rows, and the records whose end the next write carries.
    struct BranchesEnd {
        QList<DeletionOutcome> outcomes;
        std::chrono::nanoseconds fixedCost{0};
        QList<QUuid> finishing;
    };
    QCoro::Task<BranchesEnd> clearBranches(QString repository, QList<WorkItem> rows);

    // Reads each repository the rows are in once, what runs, and the evidence of the rows' tips as
    // a scan finds it, with what this run found already (m_bases). token: a stop, which ends the
    // read at once (its rows are not checked then).
    QCoro::Task<Read> read(QList<WorkItem> rows, CancelToken token);
    // The read of the rows that follow a batch, and its first row looked at against it.
    QCoro::Task<Read> readAhead(QList<WorkItem> rows);
    // The merge evidence and own commits of the tips in the repository, into fresh.tips.
    QCoro::Task<void> tipFactsOf(QString repository, QStringList tips, Fresh& fresh, CancelToken token);
    // Why the reviewed row stays, from a batch's read: what changed since the review
    // (ChangeSinceReview), or what the board's rules say of it now.
    QCoro::Task<Refusal> lookAhead(WorkItem reviewed, std::shared_ptr<const Read> read);
    // The board's rules over the row as found, and what changed since the review that they don't say.
    Refusal verdict(const WorkItem& reviewed, const WorkItem& row);

    template <class F> QCoro::Task<std::optional<std::invoke_result_t<F>>> lookAt(QString path, F f) {
        co_return co_await RepositoryReader::lookWith(m_scanner->looksAt(std::move(path), m_stop),
                                                      std::move(f));
    }

    const std::shared_ptr<Scanner> m_scanner;
    const GitClient m_git;
    const MovedAside m_movedAside;
    const PendingRemovals m_pending;
    const CancelToken m_stop;
    const CancelToken m_rowToken;
    // What every record the run writes names it by (DeletionRecord::clearing).
    const QUuid m_clearing = QUuid::createUuid();
    // By repository and base commit; a node holds still while a read that found it waits.
    std::map<QString, Base> m_bases;
    FilterAnswers m_filters; // what the repositories' own configs say about filters
};

// The stash log's entries as a worktree row's turn found them, for the last look before its move:
// those naming no branch, which can't be told another's. None read: the files can't tell (a
// reftable).
struct StashesAtItsTurn {
    bool read = false;
    QSet<QByteArray> unnamed; // their lines in git's log of refs/stash
};

// A worktree whose folder goes takes its branch with it: that branch read at the row's turn, as the
// batch's read may be older than a commit made in the worktree since, with the stashes made on it;
// why the row stays, if it does. look: the row's; stashes, when given, takes the stash log's entries
// as read there, right before git's read of the branch.
QCoro::Task<std::optional<QString>> branchAtItsTurn(GitClient git, WorkItem reviewed, CancelToken token,
                                                    RepositoryReader::LookAside look = {},
                                                    std::shared_ptr<StashesAtItsTurn> stashes = {});

// What the last look before a worktree row's folder moves, and once it moved, finds changed since
// its turn's read.
struct SinceItsTurn {
    enum class Kind {
        branchGone,    // git's files list its branch no more
        branchMoved,   // its branch is at another commit than the one reviewed
        stashMade,     // a stash made on its branch: work that exists only on this computer
        stashUnnamed,  // a stash whose message names no branch: whose it is can't be told
        stashesUnread, // the stash log can't be read whole
    };
    Kind kind;

    // What the row says; for a branch that moved, until git's read says how.
    QString message(const WorkItem& reviewed) const;
};

// The last look before a worktree row's folder moves, and once it moved (blocking): its branch and
// the stash log as git's files hold them, still as its turn read them (the branch at the tip
// reviewed, no stash since that is or may be the row's own). Files that can't tell (a reftable) say
// nothing.
std::optional<SinceItsTurn> lastLookAt(const WorkItem& reviewed, const StashesAtItsTurn& stashes);

} // namespace tallix
