#pragma once
// Everything the Branches & Worktrees section knows: which repositories agents worked in,
// their worktree and branch rows with the facts checked for each, folder sizes, and what
// earlier scans learned (kept in a cache file so the next scan skips work). Snapshots of it
// go to the caller's publish function.
//
// Main thread. Operations are coroutines; while one waits (git, the pool, a publish)
// another may run, and each reads the state afresh after every wait. Destroying the
// scanner cancels what runs; those operations end soon after without publishing.
#include "core/async/CancelToken.h"
#include "core/async/Clock.h"
#include "core/async/FreedMemory.h"
#include "core/branches/BranchesActivity.h"
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/DeletionLog.h"
#include "core/branches/WorkEvidence.h"
#include "core/git/FolderSizer.h"
#include "core/git/SessionLogEntry.h"
#include "core/git/ToolStorageEntry.h"
#include "core/git/WorkItem.h"
#include "core/git/WorkProcess.h"
#include "core/git/WorkSessionSummary.h"
#include "core/git/clearing/DeletionOutcome.h"
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/clearing/RestoreOutcome.h"
#include "core/git/merging/MainBranchIndex.h"
#include "core/git/reading/GitClient.h"
#include "core/sessionlogs/SessionLogIndexer.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tallix {

class BranchesScanner {
  public:
    // Takes each snapshot; the scan waits for it before going on.
    using Publish = std::function<QCoro::Task<void>(BranchesSnapshot)>;

    struct IndexUpdate {
        std::optional<MainBranchIndex> index;
        bool timedOut = false; // no index because git ran out of time
    };

    // Everything the scanner reads from outside; the functions marked blocking run on the pool.
    struct Environment {
        QString home;
        QString cacheFile;       // branches-v1.json
        QString deletionLogFile; // branch-deletions.json
        // The most the deletion log holds, read and written; tests give a small one.
        qint64 deletionLogBytes = DeletionLog::maximumFileBytes;
        std::optional<GitClient> git; // none: git is missing
        std::optional<QString> cursorDatabase;
        // The folders the user added; asked anew whenever needed, on the main thread.
        std::function<QStringList()> addedFolders;
        // Blocking: the running processes; nothing when they cannot be listed.
        std::function<std::optional<QList<WorkProcess>>()> processes = &liveProcesses;
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Times how long a scan has waited for git before it says so.
        std::shared_ptr<Clock> clock = Clock::live();
        // Blocking: the agents' session logs, keeping entries of unchanged logs from previous.
        std::function<SessionLogIndex(const SessionLogIndexer& indexer, const SessionLogIndex& previous)>
            indexSessions = [](const SessionLogIndexer& indexer, const SessionLogIndex& previous) {
                return indexer.index(previous);
            };
        // Folders the locator leaves alone unless added (the user's documents and the like).
        QStringList protectedFolders;
        // Folders cleared but not yet deleted (the launch finishes them): each scan lists those
        // still there that nothing deletes now, and sweeps none.
        std::optional<QString> pendingRemovalsFile;
        // Brings the main-branch index up to date.
        std::function<QCoro::Task<IndexUpdate>(GitClient git, QString repository, QString baseCommit,
                                               std::optional<MainBranchIndex> previous, CancelToken token)>
            updateIndex = &liveIndexUpdate;
        // The du that measures the worktrees' folders.
        QString du = FolderSizer::duExecutable();
        // Measures the AI and developer tools' folders under home.
        std::function<QCoro::Task<QList<ToolStorageEntry>>(QString home, CancelToken token)>
            measureToolStorage = &liveToolStorage;
        // Blocking: gives back what the allocator holds free, at a pass's end, on the thread that
        // makes the rows (runOnLastingPool).
        std::function<void()> giveBackMemory = &giveBackFreedMemory;

        // Our cache and support folders, git from PATH, /proc, the session logs under home.
        static Environment live(std::function<QStringList()> addedFolders);
        static std::optional<QList<WorkProcess>> liveProcesses();
        static QCoro::Task<IndexUpdate> liveIndexUpdate(GitClient git, QString repository, QString baseCommit,
                                                        std::optional<MainBranchIndex> previous,
                                                        CancelToken token);
        static QCoro::Task<QList<ToolStorageEntry>> liveToolStorage(QString home, CancelToken token);
    };

    // How a clearing run ended.
    struct Clearing {
        QList<DeletionOutcome> outcomes; // one per row handled, in the order given; fewer when stopped
        // Set when the records of what was cleared could not all be completed on disk (each was
        // saved as under way before its row changed, and the next start completes it).
        std::optional<QString> logProblem;

        friend bool operator==(const Clearing&, const Clearing&) = default;
    };

    // A clearing's batch of rows takes about this long at least, and holds this many rows at most.
    // A stop does not wait for it: it ends the batch between its rows' steps.
    static constexpr std::chrono::milliseconds batchBound{3000};
    static constexpr qsizetype maximumBatchRows = 1024;
    // A batch's rows take at least this many times what the batch costs whatever its size.
    static constexpr int readShare = 8;
    // The rows of a clearing's next batch, from the last one's: rows, time, and what of it a batch
    // costs whatever its size (its read, its records' write). As many as that cost serves: enough
    // that it is at most a readShare'th of the rows' time, which a loaded machine slows as much as
    // it slows the rows, and at least as many as fit the bound beside it (or, where it alone passes
    // the bound, as long again). At least half, at most four times the last, and never more than
    // maximumBatchRows.
    static qsizetype nextBatchRows(qsizetype rows, std::chrono::nanoseconds took,
                                   std::chrono::nanoseconds fixedCost);
    // The order a clearing is asked to take rows in: those that free space first (worktrees with
    // their folder, the largest first), then the rest as given.
    static QList<WorkItem> clearingOrder(QList<WorkItem> items);

    // A cleared folder that could not be deleted whole (a file the user may not delete): it
    // stays aside, noted in the pending removals.
    struct LeftBehind {
        QString worktreePath;  // where the folder was
        QString path;          // where what stayed is now
        qint64 freedBytes = 0; // what its deletion did free

        friend bool operator==(const LeftBehind&, const LeftBehind&) = default;
    };

    struct Links {
        QHash<QString, WorkSessionSummary> sessions; // by row id; rows nothing matched are absent
        QHash<QString, QList<WorkProcess>> processes;
    };

    // Where sessions and processes can land: each worktree by its path as given (the first row of
    // a path holds it), and the rows of each branch in row order.
    struct LinkIndex {
        struct Row {
            QString id;
            QString repositoryID;
            std::optional<QString> branch;
        };
        QHash<QString, Row> worktreeAt;
        QHash<QString, QList<Row>> rowsByBranch;

        // branches: the only branches indexed.
        static LinkIndex of(const QList<const WorkItem*>& items, const QSet<QString>& branches);
    };

    // What matching sessions and processes puts on one row: its sessions and processes, and the
    // facts they decide.
    struct RowLinks {
        QString id;
        WorkSessionSummary sessions;
        QList<WorkProcess> processes;
        bool sessionActiveRecently = false;

        // Whether the row holds them already.
        bool heldBy(const WorkItem& row) const;
        void applyTo(WorkItem& row) const;

        friend bool operator==(const RowLinks&, const RowLinks&) = default;
    };

    // What one relink changed: the rows whose links differ from what they held, in row order,
    // and how many rows it had to compare (those matched now or before; every other row holds
    // nothing and gets nothing).
    struct Relinked {
        QList<RowLinks> changed;
        qsizetype compared = 0;
        QSet<QString> holding; // the rows that hold links now
    };

    // Progress reaches the publish function at most this often while rows are checked and sized,
    // and once every publishInterval per publishRows rows: a publication copies every row, and
    // the page takes each one in.
    static constexpr std::chrono::milliseconds publishInterval{250};
    static constexpr qsizetype publishRows = 5000;
    static std::chrono::milliseconds publishIntervalFor(qsizetype rows) {
        return publishInterval * std::max<qsizetype>(1, rows / publishRows);
    }
    // A measured size is reused while younger than this.
    static constexpr std::chrono::seconds sizeLifetime{3600};
    // A session whose log changed this recently counts as active.
    static constexpr std::chrono::seconds recentSession{300};
    // A main-branch index build that timed out is not tried again this soon for the same commit.
    static constexpr std::chrono::seconds indexRetryDelay{3600};
    static constexpr std::chrono::milliseconds statusTimeout{60000};
    // A tool storage measurement is reused while younger than this.
    static constexpr std::chrono::seconds toolStorageLifetime{3600};
    static constexpr std::chrono::milliseconds evidenceLogTimeout{20000};
    // How long a scan waits for git to answer a step in one repository (the longest any one
    // git run of a row check may take) before it stops asking git anything there.
    static constexpr std::chrono::milliseconds gitAnswerBound{60000};
    // A step git left unanswered this long (the shortest time-out of a git run in a scan) timed
    // out or hangs: nothing more is asked of git in that repository either.
    static constexpr std::chrono::milliseconds gitGaveNoAnswer{20000};
    // Git kept the pass from progressing this long before the pass says it waits for git: a
    // large repository's read takes a second or two, which is no wait worth naming.
    static constexpr std::chrono::milliseconds gitSlowAfter{3000};
    // How long a disk gets to answer a question about itself (statfs) when a look or a folder's
    // measurement there outlasted gitAnswerBound and nothing else there answered meanwhile;
    // unanswered, the disk hangs and nothing more on it is looked at until something there answers.
    static constexpr std::chrono::milliseconds mountAnswerBound{10000};

    // Why a repository reads as unreadable after a scan that gave up on its git.
    static inline const QString gaveUpOnGit = QStringLiteral(
        "Git didn't answer here in time, so Tallix stopped checking this repository for this scan.");
    // And after one that gave up on a look of its own into the repository's files.
    static inline const QString gaveUpOnDisk = QStringLiteral(
        "Its disk didn't answer in time, so Tallix stopped checking this repository for this scan.");

    // Why a reviewed row was not cleared, or a restore not done.
    static inline const QString gitMissing = QStringLiteral("Git isn't available.");
    static inline const QString cannotReread = QStringLiteral("Git couldn't re-read this repository.");
    static inline const QString cannotRecheckCommits =
        QStringLiteral("Tallix couldn't re-check this one's commits.");
    static inline const QString cannotListProcesses =
        QStringLiteral("Tallix couldn't re-check what's running here.");
    static inline const QString cannotKeepRecord =
        QStringLiteral("Tallix couldn't keep a record of what it clears.");
    // Only once something was cleared: its record was saved as under way before, and the next
    // start completes it from git (followed by the system's reason, then completedLater).
    static inline const QString cannotSaveRecord =
        QStringLiteral("Tallix couldn't save its record of what it cleared.");
    static inline const QString completedLater =
        QStringLiteral("The next start completes it from what Git shows.");
    static inline const QString cannotSaveRestore = QStringLiteral(
        "Tallix couldn't save its record of what it restored, so Recently Deleted may offer it "
        "again after Tallix quits.");
    static inline const QString beingRestored =
        QStringLiteral("Tallix is restoring it in another window, so it was left alone.");
    // A Restore pressed on a record that left the log since the list was read: another Tallix
    // restored it, or, said by recordGone, the log lost it otherwise (set aside, or its oldest
    // records let go).
    static inline const QString restoredElsewhere =
        QStringLiteral("It was already restored in another window.");
    static inline const QString recordGone =
        QStringLiteral("Its record is no longer in Recently Deleted, so nothing was restored.");
    // Followed by the system's reason.
    static inline const QString cannotClaimRestore =
        QStringLiteral("Tallix couldn't save its record before restoring it, so it was left alone.");
    // A row whose record a Restore has begun on and not finished.
    static inline const QString restoreUnfinished =
        QStringLiteral("Its restore isn't finished, so it was left alone.");

    explicit BranchesScanner(Environment environment);
    virtual ~BranchesScanner();
    BranchesScanner(const BranchesScanner&) = delete;
    BranchesScanner& operator=(const BranchesScanner&) = delete;

    const Environment& environment() const;

    // Finds the repositories from session logs and added folders, reads them, checks and
    // sizes their rows, saves the cache file and publishes along the way. force measures
    // every folder again; everything else is reused by its own rules. Never throws.
    // Repositories are read two at a time, each one's rows published and checked as soon as
    // it is read, so one whose git does not answer holds back no other; a pass left with
    // nothing but such a wait says it waits for git.
    virtual QCoro::Task<void> scan(bool force, Publish publish, CancelToken token = {});
    // Matches sessions and running processes to the rows again, without git, and gives what
    // changed. What it costs follows what is matched, not the number of rows.
    virtual QCoro::Task<Relinked> relink();
    // The same, then the current snapshot.
    QCoro::Task<BranchesSnapshot> refreshRunningProcesses();
    // The tools' storage: the cached measurement while younger than toolStorageLifetime
    // (one taken in the future counts as old), else measured anew and cached; force always
    // measures. A measurement whose token was cancelled is returned but not kept.
    virtual QCoro::Task<QList<ToolStorageEntry>> toolStorage(bool force, CancelToken token = {});
    // The newest commits and the changed files of one row; empty parts where git fails.
    virtual QCoro::Task<WorkEvidence> evidence(WorkItem item, CancelToken token = {});

    // Clears the rows as the user reviewed them, one after another. Each row is first read
    // again with git and refused with a sentence when anything that decided its review
    // changed or it may not be cleared now; only then is it removed (worktree first, never
    // forced, then the branch while still at the reviewed tip). A cancel stops before the
    // next row, never inside one. Publishes before every row and at the end; a row's record is
    // saved, under way, before its first change (a row whose record cannot be saved stays as
    // it is), and completed after its last. A cleared folder is moved aside and
    // deleted in the background: the run goes on (and ends) without waiting for it.
    virtual QCoro::Task<Clearing> deleteItems(QList<WorkItem> items, Publish publish, CancelToken token = {});
    // Brings a cleared row back from its record; the record leaves the deletion log once what
    // it names is back (also when only partly; a log that cannot be written then is said in
    // a partial outcome); but a worktree's folder back without the branch the clearing deleted,
    // whose name another has, leaves that branch's record in its place (Restore::stays).
    // The record is claimed in the log, restoring and held by this process,
    // before the first change (one process only ever starts it; nothing starts when that cannot
    // be saved, nor when the log no longer holds it: then the log is read again and the outcome
    // is gone), so that a restore cut short is finished at the next load. One that stops with
    // part of it back stays restoring and says why in the record until a Restore finishes it;
    // its rows are offered for nothing meanwhile. Publishes nothing. more: another restore of the
    // same run follows, whose claim then writes this one's end (a start settles a record left
    // claimed by an ended Tallix, and finds what was brought back); else it is written at once.
    virtual QCoro::Task<RestoreOutcome> undo(DeletionRecord record, bool more = false);
    // Reads the deletion log and settles what an ended clearing or Restore left, a Restore cut
    // short finished, as a scan's first reading does; reads and writes no cache. Never throws.
    virtual QCoro::Task<void> settleRecords();
    // Ends once no cleared folder is being deleted in the background any more (at once when
    // none is); the disk has its room back then.
    virtual QCoro::Task<void> removalsDone();
    // The removals that ended with something still there since the last call (a quit cutting
    // one short is not among them).
    virtual QList<LeftBehind> takeLeftBehind();
    // Idle, what is queued for the deletion log written, and the cache file written when it was
    // ever loaded.
    virtual QCoro::Task<void> saveAndStop();
    // For a quit: what is queued for the deletion log (the ends of rows a clearing writes with its
    // next write) is written now, and from then on each change as it is made, so that the process
    // may end at any moment after with every row's end it made on disk. Under the records' lock,
    // whose wait a quit ends (FileLock::setWaitsEnded).
    virtual QCoro::Task<void> writeLogForQuit();

    BranchesSnapshot currentSnapshot() const;
    BranchesActivity activity() const;

    // Which sessions and processes belong to which rows: a folder belongs to the deepest
    // worktree holding it; a session's branch also reaches the other rows of that branch in
    // the worktree's repository, or, outside every worktree, the one row in all repositories
    // on an uncommon branch.
    static Links link(const QList<WorkItem>& items, const QList<SessionLogEntry>& sessions,
                      const QList<WorkProcess>& processes, const QSet<QString>& commonBranchNames);
    // The links of every row of rows (a map by id, or a list in id order, of rows or shared rows),
    // written onto them at now; the rows whose links changed. holding: the rows that may hold
    // links (the last relink's), so that no other row is looked at; none: any row may.
    template <class Rows>
    static Relinked relinkRows(Rows& rows, const Links& links, const QDateTime& now,
                               const QSet<QString>* holding = nullptr);
    // The same over rows held elsewhere.
    static Links linkRows(const QList<const WorkItem*>& items, const QList<SessionLogEntry>& sessions,
                          const QList<WorkProcess>& processes, const QSet<QString>& commonBranchNames);
    // The same over an index of the rows that holds at least the branches the sessions name.
    static Links linkWith(const LinkIndex& index, const QList<SessionLogEntry>& sessions,
                          const QList<WorkProcess>& processes, const QSet<QString>& commonBranchNames);
    // The branches the sessions name.
    static QSet<QString> branchesOf(const QList<SessionLogEntry>& sessions);
    static const QSet<QString>& commonBranchNames();

    // The order of row ids in a snapshot: code point by code point, canonically composed.
    static bool itemOrder(const QString& a, const QString& b);

    // The rows seeded, indexed for links or compared with the rows shown on the main thread
    // since the process began: a scan does that work on the pool.
    static quint64 rowsWorkedOnMainThread();

    struct State;

  private:
    static bool holdsNoLinks(const WorkItem& row);

    std::shared_ptr<State> m_state;
};

template <class Rows>
BranchesScanner::Relinked BranchesScanner::relinkRows(Rows& rows, const Links& links, const QDateTime& now,
                                                      const QSet<QString>* holding) {
    // A map's value or a list's row, held as it is or shared (written through edit).
    const auto heldOf = [](auto& entry) -> auto& {
        if constexpr (requires { entry.second; })
            return entry.second;
        else
            return entry;
    };
    const auto read = [](const auto& held) -> const WorkItem& {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, SharedWorkItem>)
            return *held;
        else
            return held;
    };
    const auto write = [](auto& held) -> WorkItem& {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, SharedWorkItem>)
            return held.edit();
        else
            return held;
    };
    using Held = std::remove_reference_t<decltype(heldOf(*rows.begin()))>;
    const auto find = [&](const QString& id) -> Held* {
        if constexpr (requires { rows.find(id); }) {
            const auto found = rows.find(id);
            return found == rows.end() ? nullptr : &found->second;
        } else {
            const auto found =
                std::lower_bound(rows.begin(), rows.end(), id, [&](const Held& row, const QString& key) {
                    return itemOrder(read(row).id, key);
                });
            return found == rows.end() || read(*found).id != id ? nullptr : &*found;
        }
    };
    Relinked relinked;
    const auto relinkRow = [&](Held& held) {
        ++relinked.compared;
        const WorkItem& item = read(held);
        const auto sessions = links.sessions.constFind(item.id);
        const auto processes = links.processes.constFind(item.id);
        RowLinks fresh{item.id, sessions != links.sessions.cend() ? *sessions : WorkSessionSummary(),
                       processes != links.processes.cend() ? *processes : QList<WorkProcess>(), false};
        // A last change in the future counts as recent too.
        fresh.sessionActiveRecently =
            fresh.sessions.lastActiveAt && fresh.sessions.lastActiveAt->msecsTo(now) <
                                               qint64(std::chrono::milliseconds(recentSession).count());
        if (fresh.heldBy(item))
            return;
        fresh.applyTo(write(held));
        relinked.changed.append(std::move(fresh));
    };
    // The rows matched now, looked up by id; then the rows that still hold what an earlier match
    // put on them. Most rows are neither: nothing of theirs is looked up, compared or copied.
    QSet<QString> ids;
    for (auto it = links.sessions.cbegin(); it != links.sessions.cend(); ++it)
        ids.insert(it.key());
    for (auto it = links.processes.cbegin(); it != links.processes.cend(); ++it)
        ids.insert(it.key());
    for (const QString& id : std::as_const(ids))
        if (Held* row = find(id)) {
            relinked.holding.insert(id);
            relinkRow(*row);
        }
    if (holding) {
        for (const QString& id : *holding)
            if (Held* row = !relinked.holding.contains(id) ? find(id) : nullptr)
                relinkRow(*row);
    } else {
        for (auto& entry : rows) {
            Held& held = heldOf(entry);
            if (!holdsNoLinks(read(held)) && !relinked.holding.contains(read(held).id))
                relinkRow(held);
        }
    }
    std::sort(relinked.changed.begin(), relinked.changed.end(),
              [](const RowLinks& a, const RowLinks& b) { return itemOrder(a.id, b.id); });
    return relinked;
}

} // namespace tallix
