#pragma once
// The scanner's state and its operations, shared by the scanner's source files. Every
// operation in flight holds the state, so it outlives the scanner that started it.
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/async/SharedTask.h"
#include "core/branches/BranchesCacheFile.h"
#include "core/branches/BranchesScanner.h"
#include "core/branches/ClearingRun.h"
#include "core/branches/DeletionLogFile.h"
#include "core/git/LocatedRepository.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/RepositorySnapshot.h"
#include "core/git/WorkFacts.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/WorkRestorer.h"
#include "core/git/reading/FilterAnswers.h"
#include "core/git/reading/RepositoryReader.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tallix {

struct BranchesScanner::State : std::enable_shared_from_this<BranchesScanner::State> {
    struct RowOrder {
        bool operator()(const QString& a, const QString& b) const { return itemOrder(a, b); }
    };
    // Rows being read and checked, the pass's own.
    using Rows = std::map<QString, WorkItem, RowOrder>;
    // The rows shown, shared with the snapshots published: a change goes through edit.
    using SharedRows = std::map<QString, SharedWorkItem, RowOrder>;

    // Writes of one scanner land in the order they were asked for, whichever pool thread runs them.
    struct Writes {
        std::mutex lock;
        quint64 asked = 0;   // main thread
        quint64 written = 0; // under lock
        quint64 changed = 0; // under lock: the changes up to this one are on disk (LogChange::serial)
    };

    // Ends an operation's registration with the state however the operation ends.
    struct Registration {
        State* state;
        CancelToken token;
        Registration(State* s, CancelToken t) : state(s), token(std::move(t)) {
            state->running.append(token);
        }
        ~Registration() { state->running.removeOne(token); }
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
    };

    // A change to the deletion log, numbered in the order asked, kept until it is on disk.
    struct LogChange {
        quint64 serial = 0;
        DeletionLog::Change change;
    };

    // The worktrees (normalized) whose folder a move note keeps aside, and why.
    using MovedAside = ClearingRun::MovedAside;

    // Whether a record was claimed for this process: the claim on disk, or why not.
    struct Claim {
        bool taken = false;
        std::optional<QString> failure; // the claim could not be saved
        std::optional<QString> gone;    // the log no longer holds the record: why, as said to the user
        DeletionRecord held;            // taken: the record as the log held it when the claim landed
    };

    explicit State(Environment environment) : environment(std::move(environment)) {}

    const Environment environment;
    BranchesCacheFile cache;
    bool cacheLoaded = false;
    SharedTask<void> loading;
    // By common directory; without the lists the rows were made from (takeRows).
    QHash<QString, RepositorySnapshot> snapshots;
    SharedRows rows;            // by row id
    QSet<QString> holdingLinks; // the rows the last relink put sessions or processes on
    // The rows' link index, with the branches it holds; none once rows came or went.
    struct IndexedRows {
        LinkIndex index;
        QSet<QString> branches;
    };
    // Counts its resets, so an index made aside is kept only where no rows came or went meanwhile.
    class KeptLinkIndex : public std::optional<IndexedRows> {
      public:
        using std::optional<IndexedRows>::operator=;
        void reset() {
            ++m_resets;
            std::optional<IndexedRows>::reset();
        }
        quint64 resets() const { return m_resets; }

      private:
        quint64 m_resets = 0;
    };
    KeptLinkIndex linkIndex;
    QStringList notCheckedFolders;
    // The repositories where git, or a disk Tallix looked at, stopped answering in the last pass
    // that reached them, until a pass checks them again: they read as unreadable, with why
    // (gaveUpOnGit, gaveUpOnDisk).
    QHash<QString, QString> gaveUp;
    BranchesActivity activity = BranchesActivity::idle();
    // Newest first: the log as last read or written, and the changes not on disk. Set through
    // setDeletions only, which keeps restoring.
    QList<DeletionRecord> deletions;
    // Of them, those a restore has begun on, which rows are looked up in: a log of thousands of
    // records holds few of these, and every row of every publication is looked up.
    QList<DeletionRecord> restoring;
    // Of them, what a snapshot offers: a publication shares this list rather than sifting the log.
    QList<DeletionRecord> offeredDeletions;
    QList<LogChange> unsavedChanges; // made good by the next write
    // A quit is under way: a change is written as it is made, not with the next write.
    bool logAsItChanges = false;
    // What this scanner's claims that reached the disk took the place of, by id, until claim()
    // takes it: whichever write landed the claim tells.
    QHash<QUuid, DeletionRecord> claimedOver;
    quint64 logChanges = 0;
    // Where a log that could not be read is kept: at the log's place until a write sets it aside.
    std::optional<QString> unreadableLog;
    // When the log read but for some of its records, how many; they are kept at unreadableLog.
    qsizetype unreadableRecords = 0;
    std::optional<QDateTime> lastPublishedAt; // none: the distant past

    // Set when the scanner goes: nothing more is published.
    bool stopped = false;
    QList<CancelToken> running;
    std::shared_ptr<BranchesCacheFile::Writes> writes = std::make_shared<BranchesCacheFile::Writes>();
    std::shared_ptr<Writes> logWrites = std::make_shared<Writes>();
    // Folders cleared rows left aside, being deleted on the pool in the background; the
    // scanner going sets the flag, which stops them between two entries.
    QList<SharedTask<void>> removals;
    QList<LeftBehind> leftBehind; // removals that ended with something still there
    // Folders moved aside that are still there and that no removal of this process works
    // on, read at each scan; again, with the latest scan's publisher, when the launch's run ends.
    QStringList stuckRemovals;
    QMap<QString, QString> placesTaken; // as the snapshot's
    // The worktrees a move note says a folder aside came from, read with them.
    MovedAside movedAsideFrom;
    Publish relistPublish;
    bool awaitsLaunchRun = false;
    std::shared_ptr<std::atomic<bool>> removalsStop = std::make_shared<std::atomic<bool>>(false);
    bool removalsStopAtQuit = false;

    BranchesSnapshot currentSnapshot() const;
    mutable WorkRows published; // the rows of the last snapshot made

    // The launch's run settling the move notes of cut-short clearings, and the repositories
    // they name: the rows of those are read once it has settled them.
    struct Settling {
        SharedTask<void> settled;
        QSet<QString> repositories;
    };

    // One scan pass: what its repositories' reads, checks and measurements share (BranchesScannerPass.h).
    struct Pass;
    // Marks a repository's step of a pass for as long as it lasts (BranchesScannerPass.h).
    struct Step;
    // Watches one git step of a repository's pass (BranchesScannerPass.h).
    struct GitStep;

    // How a repository's part of a pass ended.
    enum class RepositoryEnd {
        done,     // read, checked and measured
        givenUp,  // git stopped answering there: its rows are not checked
        cutShort, // the pass was cut short: its rows are as they were
    };

    QCoro::Task<void> scan(bool force, Publish publish, CancelToken token);
    // The repositories the folders are in: each disk's folders walked aside on its lane until
    // gitAnswerBound. A disk that gives no answer by then is asked about itself (askDisk), and the
    // repositories read there before stay located, so their reads say what their disk lets them.
    QCoro::Task<RepositoryLocator::Located> locate(Pass& pass, RepositoryLocator locator,
                                                   QStringList folders);
    // Reads one repository, puts its rows in place and publishes them, checks and measures
    // them, as far as the pass and the repository's git let it go.
    QCoro::Task<RepositoryEnd> scanRepository(LocatedRepository repository, Pass& pass);
    // Gives the repository up: the pass asks git nothing more there (what runs is ended).
    void giveUp(Pass& pass, const QString& repository);
    // Asks the disk holding path about itself, unless it hangs or a question there is under way,
    // which is joined; false when it hangs (found hung now: what the pass measures there ends).
    QCoro::Task<bool> askDisk(Pass& pass, QString path);
    // Each repository given up and not settled yet: its rows (those read again in this pass,
    // when it got that far) read as not checked, the repository as unreadable, and the pass
    // counts it as done.
    QCoro::Task<void> settleGivenUp(Pass& pass);
    // Sets the pass's count as the activity and publishes it when due (at once when asked).
    QCoro::Task<void> progressed(Pass& pass, bool atOnce = false);
    // Says the pass waits for git once git alone has kept it from progressing for a publish
    // interval, at once when it waits for the launch's run to settle a repository.
    void armWaitNotice(Pass& pass);
    QCoro::Task<void> loadPersistedState();
    QCoro::Task<Settling> readStuckRemovals(Publish publish);
    // The folders left aside and the worktrees they came from, as the notes say now; listed
    // again once the launch's run ends when it goes on.
    QCoro::Task<void> listStuckRemovals();
    QCoro::Task<void> saveCache();
    QCoro::Task<void> saveAndStop();

    QCoro::Task<void> publishNow(const Publish& publish);
    QCoro::Task<void> publishIfDue(const Publish& publish);
    // Due when publishIntervalFor the rows has passed since the last one, or the clock went back.
    bool takePublishSlot();
    QCoro::Task<QList<WorkProcess>> readProcesses() const;
    // Links the rows again where links may land or lie: the rows holdingLinks names and those
    // matched now (rows put in place since are linked by linkAside).
    Relinked applyLinks(const QList<WorkProcess>& processes);

    // Links every row once rows came or went: the rows indexed and matched on the pool, the
    // main thread then writing only the links that changed, unless token was cancelled meanwhile.
    QCoro::Task<void> linkAside(QList<WorkProcess> processes, CancelToken token);

    // The rows shown of one repository, in id order: shared, for work on the pool.
    QList<SharedWorkItem> shownOf(const QString& repository) const;

    // What taking a repository's rows read afresh is made from (takeRows): values, for the pool.
    struct Taking {
        RepositorySnapshot snapshot;
        QList<WorkItem> items;
        RepositoryReader::PlaceLooks looks; // what the rows were made with, at each folder read
        QList<SharedWorkItem> shown;        // the repository's rows shown, in id order
        QHash<QString, FolderSize> sizes;
        QHash<QString, BranchesCacheFile::Repository> records;
        MovedAside movedAside;
        QMap<QString, QString> placesTaken;
    };
    // What it changes, made on the pool (taken) and put in place on the main thread (takeRows).
    struct Taken {
        RepositorySnapshot snapshot; // without the lists the rows were made from
        Rows reread;                 // the rows read afresh, seeded, for their check
        SharedRows come;             // the rows not shown before
        QStringList gone;            // the rows shown git no longer lists
        // The rows shown whose size holds for no folder at their place now, as they were.
        QList<SharedWorkItem> sizeLost;
        QList<std::pair<QString, FolderSize>> staleSizes; // cached sizes that no longer hold
    };
    // Blocking. Of the rows shown, those git no longer lists go and new ones come; a row shown
    // before stays as its last check left it until its check in this pass ends (putChecked),
    // but for a size whose folder is not the one at its place now.
    static Taken taken(Taking taking);
    static WorkItem seeded(WorkItem item, const WorkItem* previous, const RepositorySnapshot& snapshot,
                           const QHash<QString, FolderSize>& sizes,
                           const QHash<QString, BranchesCacheFile::Repository>& records);
    // Takes the repository's rows read afresh into reread, for their check: each row seeded on
    // the pool, what changed then put in place here. False, and nothing taken, when token was
    // cancelled meanwhile (a newer pass may have taken rows since).
    QCoro::Task<bool> takeRows(RepositorySnapshot snapshot, QList<WorkItem> items,
                               RepositoryReader::PlaceLooks looks, Rows& reread, CancelToken token);
    // What putting checked rows in place changes (putChecked): the rows whose check found them
    // otherwise than shown, as rows of their own, and the rows shown that were not checked.
    struct Checked {
        SharedRows changed;
        QStringList gone;
    };
    // Blocking.
    static Checked checked(Rows reread, QList<SharedWorkItem> shown, QMap<QString, QString> placesTaken);
    // The rows read again and checked take the place of the repository's rows: compared with
    // the rows shown on the pool, and only those that differ written here. False, and nothing
    // put, when token was cancelled meanwhile.
    QCoro::Task<bool> putChecked(QString repository, Rows reread, CancelToken token);
    // Puts the rows in place of those of the same ids, and adds the others, with no row copied.
    void putInPlace(SharedRows put);
    // Checks the rows read again; false when the pass was cut short or the repository given
    // up, and then no row shown has taken anything from the check.
    QCoro::Task<bool> checkRows(QString repository, Rows& reread, Pass& pass);
    // The part of checkRows that needs no folder: the rows' tips against the main branch (its
    // patch ids, each tip's facts and subject), kept in the repository's cache record. False as
    // for checkRows.
    QCoro::Task<bool> checkTips(QString repository, Rows& reread, Pass& pass, QString base,
                                CancelToken token);
    // Whether the row's folder is one a pass measures: there, and readable.
    static bool isMeasurable(const WorkItem& row);
    // Measures the repository's folders, but those holding a worktree of another repository
    // not measured yet, which wait for the pass's end.
    QCoro::Task<void> measureRepository(QString repository, Pass& pass);
    // The folders left for the pass's end, and those measured before a worktree nested in
    // them was; then the sizes no row has go.
    QCoro::Task<void> measureLeftovers(Pass& pass);

    QCoro::Task<QList<ToolStorageEntry>> toolStorage(bool force, CancelToken token);
    QCoro::Task<WorkEvidence> evidence(WorkItem item, CancelToken token);

    QCoro::Task<Clearing> deleteItems(QList<WorkItem> items, Publish publish, CancelToken token);
    // A look of the clearing's own into a folder (blocking work): aside on its disk's lane until
    // gitAnswerBound, as a scan's; false when it got no answer. A disk that gave none is asked about
    // itself (diskAnswers), so that, found hung, its later looks fail at once.
    QCoro::Task<bool> lookAside(QString path, std::function<void()> work, CancelToken token);
    // The same as a RepositoryReader::LookAside for looks on the disk holding path; the clearing's.
    RepositoryReader::LookAside looksAt(QString path, CancelToken token);
    // What a look gives: nothing when it got no answer.
    template <class F>
    QCoro::Task<std::optional<std::invoke_result_t<F>>> lookAt(QString path, F f, CancelToken token) {
        co_return co_await RepositoryReader::lookWith(looksAt(std::move(path), std::move(token)),
                                                      std::move(f));
    }
    // Each disk of a row whose look got no answer (WorkFacts::diskUnanswered) asked about itself.
    QCoro::Task<void> askUnansweredDisks(QList<WorkItem> rows, CancelToken token);
    // Whether the disk holding path answers a question about itself (Aside::ask) within
    // mountAnswerBound; when it doesn't, it is found hung (Aside::foundHung), unless token was
    // cancelled first.
    static QCoro::Task<bool> diskAnswers(QString path, std::shared_ptr<Clock> clock, CancelToken token);
    // Changes to the log that need not be on disk before anything else: applied to the list at
    // once, and written with the next change (at once while a quit is under way).
    void changeLogLater(QList<DeletionLog::Change> changes);
    // What changeLogLater kept for the next write, written now.
    QCoro::Task<void> writeUnsaved();
    // Puts records, under way, in front of the log and saves them in one write; why they are not
    // on disk (then they are not kept to be written later either: their rows stay as they are).
    // again: each takes the place of its record begun before.
    QCoro::Task<std::optional<QString>> beginRecords(QList<DeletionRecord> records, bool again = false);
    // The same of records begun before, kept for the next write (changeLogLater); the number of the
    // last change, which written() awaits.
    QCoro::Task<quint64> beginRecordsLater(QList<DeletionRecord> records);
    // Once the changes up to that number are on disk: at once where a write took them, else after
    // a write now; why they are not.
    QCoro::Task<std::optional<QString>> written(quint64 change);
    // Whether a write took the changes up to that number.
    bool onDisk(quint64 change) const;
    // Claims the record for a restore of this process (DeletionLog::Change::claimed): on disk, or
    // not at all. Only a record the log holds can be claimed.
    QCoro::Task<Claim> claim(DeletionRecord claimed);
    // Notes each step of a restore of the claimed record in the log before the step's git runs
    // (on disk, or the step does not run); current is the record as the log holds it.
    WorkRestorer::NoteStep noteSteps(std::shared_ptr<DeletionRecord> current);
    // The log's records as this scanner now knows them, and those of them a restore has begun on.
    void setDeletions(QList<DeletionRecord> records);
    // Whether a restore has begun on a record naming this row and not finished: the row is offered
    // for nothing meanwhile.
    static bool isBeingRestored(const QList<DeletionRecord>& deletions, const WorkItem& item);
    // Reads the log again (each scan does), and settles what it holds under way.
    QCoro::Task<void> rereadDeletions();
    // The records an earlier run left under way or restoring, settled from what git shows now;
    // those of a process that still runs are left to it.
    QCoro::Task<void> settleRecordsUnderWay();
    // The ids of the records this process's clearings and restores have under way: nothing
    // settles those, whether or not the process's mark could be taken.
    static QSet<QUuid>& recordsInFlight();
    // Blocking: this process's mark beside the log.
    std::optional<QUuid> ownMark() const;
    // Blocking: the worktrees the move notes name, and whether another Tallix holds each.
    static MovedAside notedWorktrees(const PendingRemovals& pending);
    // A row whose worktree a clearing cut short kept aside, something else at its place now,
    // is not checked: git would read the new folder as the worktree.
    static void keepPlaceTaken(WorkItem& item, const QMap<QString, QString>& placesTaken);
    static void keepPlaceTaken(SharedWorkItem& item, const QMap<QString, QString>& placesTaken);
    QCoro::Task<RestoreOutcome> undo(DeletionRecord record, bool more);
    // Deletes a folder moved aside in the background; the scanner going stops it between two
    // entries, and what is left is finished at the next start from the pending removals.
    void removeInBackground(const FolderRemoval::MovedFolder& folder, const PendingRemovals& pending,
                            const QString& original);
    QCoro::Task<void> removalsDone();
    // Applies the changes to the log as it is on disk now, with those not saved yet, and
    // takes the list from what was written. An unreadable log is set aside first (with no
    // changes, only that is done, unless writeAlways). Why the log is not as it should be, when it isn't.
    // Changes that must be on disk before what they guard (withdrawnUnlessWritten) are dropped
    // when this write fails, not sent again with the next.
    struct LogWrite {
        std::optional<QString> failure;
        bool unreadableStays = false; // an unreadable log could not be set aside
        bool setAside = false;        // this write set an unreadable log aside
    };
    QCoro::Task<LogWrite> changeLog(QList<DeletionLog::Change> changes, bool writeAlways = false,
                                    bool withdrawnUnlessWritten = false);
};

} // namespace tallix
