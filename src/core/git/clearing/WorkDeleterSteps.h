#pragma once
// The clearing's steps that WorkDeleter's files share: the row (WorkDeleter.cpp), its worktree's
// removal (WorktreeRemoval.cpp), its branches' deletion (BranchDeletion.cpp, through the one way a
// branch goes, RefDeletion.cpp) and the settling of a clearing cut short (DeletionSettling.cpp).
// Not for use outside them.
#include "core/git/ChangeSinceReview.h"
#include "core/git/WorkFacts.h"
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/clearing/SettingsRemoval.h"
#include "core/git/clearing/StepNote.h"
#include "core/git/clearing/WorkDeleter.h"
#include "core/git/clearing/WorkDeleterInternal.h"
#include "core/git/clearing/WorktreeOwnFiles.h"
#include "core/git/reading/GitOperation.h"
#include "core/git/reading/RepositoryReader.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace tallix::WorkDeleter::steps {

inline const QString removeFolder = QStringLiteral("remove the folder");
inline const QString branchChanged = QStringLiteral("The branch changed, so it was left alone.");
inline const QString deleteTheBranch = QStringLiteral("delete the branch");

// A branch gone whose settings the removal left, and why.
inline QString settingsStay(const QString& why) {
    return QStringLiteral("The branch was deleted, but its settings stay in the config for now. ") +
           sentence(why);
}

inline QString whatChanged(ChangeSinceReview::Kind kind, const QString& place = QString()) {
    return ChangeSinceReview{kind, place}.message();
}

// A folder moved aside, held in the pending removals from before it is noted until its
// deletion takes it over (which releases it when it ends). Released on every other way out
// of the clearing, or it would never be listed as left behind in this session.
class HeldFolder {
  public:
    HeldFolder(PendingRemovals pending, FolderRemoval::MovedFolder folder)
        : m_pending(std::move(pending)), m_folder(std::move(folder)) {
        m_pending.hold(m_folder.path);
    }
    HeldFolder(HeldFolder&& other) noexcept
        : m_pending(other.m_pending), m_folder(other.m_folder), m_held(std::exchange(other.m_held, false)) {}
    HeldFolder& operator=(HeldFolder&&) = delete;
    ~HeldFolder() {
        if (m_held)
            m_pending.release(m_folder.path);
    }

    const FolderRemoval::MovedFolder& folder() const { return m_folder; }
    void movedWith(quint64 inode) { m_folder.inode = inode; }
    void handedOver() { m_held = false; }

  private:
    PendingRemovals m_pending;
    FolderRemoval::MovedFolder m_folder;
    bool m_held = true;
};

struct WorktreeRemoval {
    std::optional<QString> failure;
    std::optional<HeldFolder> moved; // none when there was no folder to move
    WorktreeOwnFiles::Kept ownFiles; // of the moved folder's git folder
    // A look from the move on got no answer: what the log and the note hold is left as it is.
    bool leftForNextStart = false;
    std::optional<StepNote::Made> record; // git's folder of the worktree, as noted before its removal
    // A check after the record's save refused it: nothing of it changed, its folder in its place.
    bool leftInPlace = false;
};

// Why the clearing must not go on: its record, under way, is not on disk. Nothing removed
// may be without its record, or after a quit it has no way back.
QCoro::Task<std::optional<QString>> saveUnderWay(const BeforeChange& beforeChange, DeletionRecord record);

// What holds the branch from git's deletion now (a rebase or bisect under way), read as git
// reads it, through look (none: on the pool); a look that got no answer holds it, as Tallix can't
// tell which branch.
QCoro::Task<std::optional<BranchHold>> holdNow(const QString& repository, const QString& branch,
                                               const RepositoryReader::LookAside& look = {});

// A new record of the row, cleared now: what it names, nothing removed yet.
DeletionRecord recordOf(const WorkItem& item, const QString& repository, const QDateTime& now);

// reviewed: the row's facts when it was offered; reviewedIgnored: its ignored entries then, with
// what was measured of them (none: not compared). underWay: the row's record, saved through beforeChange
// right before the first change. stop: ends the checks before that change. hooks: the caller's (its last
// look, made with the last check before the move and once moved; lastChecked, called once the moved folder
// passed its last check, right before git forgets the worktree; what it hears).
QCoro::Task<WorktreeRemoval>
removeWorktree(const GitClient& git, const QString& repository, const QString& path, WorkFacts reviewed,
               std::optional<QString> branch, std::optional<QString> tip,
               std::optional<IgnoredEntries::Reviewed> reviewedIgnored, const PendingRemovals& pending,
               const BeforeChange& beforeChange, DeletionRecord underWay, FilterAnswers filters,
               std::optional<QList<GitWorktreeRecord>> listed, RepositoryReader::LookAside look,
               CancelToken stop = {}, RowHooks hooks = {});

// The time a batch's deletion step may take, its ref transaction's tries and the removal of the
// settings after it; each of its gits is given what is left of it, so that the step's note says
// until when any of them could run.
constexpr std::chrono::milliseconds branchesStepTime = 3 * gitTimeout;

class StepTime {
  public:
    explicit StepTime(std::chrono::milliseconds budget) : m_end(std::chrono::steady_clock::now() + budget) {}
    // Never more than one git's own bound; nothing once the step's time is up.
    std::chrono::milliseconds left() const {
        const auto rest =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_end - std::chrono::steady_clock::now());
        return std::clamp(rest, std::chrono::milliseconds(0), gitTimeout);
    }

  private:
    std::chrono::steady_clock::time_point m_end;
};

// A worktree row's branch deletion is noted in the record saved before its move, as the batch's
// branches are in its one write: the note's window holds the row's steps up to the deletion and
// the deletion's git. Where those took so long that the deletion's git would outlast it, the
// deletion is noted again right before it.
constexpr std::chrono::milliseconds worktreeRowStepTime = 3 * gitTimeout;

struct NotedDeletion {
    StepNote step;
    StepTime time;
};

// A branch whose deletion is asked for, at the tip reviewed.
struct AskedBranch {
    QString branch;
    QString tip;
};

// How one branch's deletion (deleteBranches) ended.
struct BranchEnd {
    enum class Kind {
        deleted,  // gone: git deleted it at the tip reviewed
        stayed,   // not deleted (why): checked out, held, another name now, moved, or git refused
        putBack,  // deleted, then found checked out or held right after, and made again at its tip
        heldGone, // deleted and found checked out or held right after, but not made again: gone
        unknown,  // git can't tell whether it's gone (why): the next start settles it from git
        // Deleted, but a look right after got no answer from its disk: whether it is held now
        // can't be told, so nothing is said done; the next start settles it from git.
        unanswered,
    };
    Kind kind = Kind::stayed;
    QString why;          // empty for deleted
    bool changed = false; // stayed as it was at another tip than the one asked, or gone

    // What is gone: its record stays, and its settings go with it (not those of one held now).
    bool gone() const { return kind == Kind::deleted || kind == Kind::heldGone; }
};

struct BranchesEnded {
    QList<BranchEnd> ends; // in the order asked
    bool ran = false;      // a git that changes refs ran
    bool timedOut = false; // one ran out of time: its locks may be left
};

// The one way the clearing deletes branches, a batch's and a worktree row's alike. What holds a
// branch from git's own deletion is looked at right before (a worktree has it checked out, through
// any chain of symbolic refs; a rebase or bisect under way holds it; it is a symbolic ref itself
// now), then every other branch is deleted in one ref transaction that names its tip and follows
// no symbolic ref (deleteRefs). A branch the transaction names is refused alone, as moved or as
// git says, and the rest go in a transaction again; where git names none, git's list says which
// are gone (only those count as deleted), and where that fails too they are unknown. Right after,
// what holds a branch is looked at again: one deleted that a worktree or an operation holds now is
// made again at once at its tip. Each git is given what is left of time. look: how the looks into
// the repository's git folder run (none: on the pool); one that gets no answer before the
// transaction leaves every branch as it was, and after it leaves those deleted unknown.
QCoro::Task<BranchesEnded> deleteBranches(const GitClient& git, const QString& repository,
                                          QList<AskedBranch> asked, const StepTime& time,
                                          const RepositoryReader::LookAside& look);

using detail::branchSettings;

struct SettingsRemoved {
    QSet<QString> removed; // branches whose section is gone from the config now
    // A git that changes the config ran out of time, or Tallix's own change got no answer from
    // the disk: its lock may be left.
    bool locksMayStay = false;
    // Why sections stay, where the removal was refused (a lock in its way, a config Tallix can't
    // write, git's error).
    std::optional<QString> failure;
    // Tallix's change planned, git's made (the config's file system makes no hard links).
    bool leftToGit = false;
};

// What a record keeps of its branch's section once the config's section as it is now goes, where
// a removal a clearing cut short may have run already (a section it removed reads as empty): a
// key the config still holds goes with its values now, a setting written since with them; one it
// holds no more keeps what the record kept.
QList<BranchSetting> keptWith(const std::optional<QList<BranchSetting>>& kept,
                              const QList<BranchSetting>& now);

// Saves the step's note with lock (git's own, for the removal of the settings) in place of the lock
// of Tallix's change it named, before git runs; whether it is on disk.
using Renote = std::function<QCoro::Task<bool>(StepNote::Lock lock)>;

// Removes the branches' sections (branch.<name>) as planned, as git's own branch deletion does: to
// be asked only for branches proven gone, whose config may hold a section (an empty one too).
// Tallix's one change through look (none: on the pool); else git's removal, one run per branch. So
// too where the config's file system makes no hard links (BranchSections::Refusal::leftToGit), once
// renote saved the step's note with git's lock, while the config holds what the plan read.
QCoro::Task<SettingsRemoved> removeSettings(const GitClient& git, SettingsRemoval::Plan plan,
                                            const StepTime& time, const RepositoryReader::LookAside& look,
                                            const Renote& renote);

struct BranchDeletion {
    std::optional<QString> failure; // why the branch stayed, or how it is gone
    bool changed = false;           // it stayed as it was at another tip than reviewed, or gone
    bool deleted = false;           // gone, its record kept
    bool unknown = false;           // git can't tell: left for the next start
    bool settingsRemoved = false;
    // The branch's section as the record keeps it: what the removal took, read right before it.
    std::optional<QList<BranchSetting>> settings;
    // Why its settings stay though it is gone.
    std::optional<QString> settingsStay;
    // The step's note, when its git may have left its locks (Tallix ended it at its time-out).
    std::optional<StepNote> locksLeft;
    // Tallix's own change of the config that took the branch's settings out, as planned.
    std::optional<SettingsRemoval::Plan> configChanged;
};

// The step of deleting a branch (its ref, then its settings): the locks it may take, and how its
// settings go.
struct DeletionPlan {
    QList<StepNote::Lock> locks;
    SettingsRemoval::Plan settings;
};

// The plan of the branch's deletion now, looked at through look (none: on the pool); nothing when
// it got no answer. earlier: the row's plan made before, whose settings part holds while the config
// holds the same (SettingsRemoval::plan).
QCoro::Task<std::optional<DeletionPlan>>
branchDeletionPlan(QString repository, QString branch, QString tip, RepositoryReader::LookAside look,
                   std::optional<DeletionPlan> earlier = std::nullopt);

// A worktree row's branch, deleted after its folder as a batch's are (deleteBranches), its
// settings then. underWay: the row's record, saved with the step noted right before git deletes
// the branch; noted: the step as the record already holds it on disk, which needs no save while it
// names the same locks and its window holds git's whole time. planned: the plan the row made
// before its first change, which holds while the config does (branchDeletionPlan). branchGone: how
// the record saying the branch went is saved before its settings go (none: as the others).
QCoro::Task<BranchDeletion>
deleteBranch(const GitClient& git, const QString& repository, const QString& branch,
             const QString& expectedTip, const BeforeChange& beforeChange, DeletionRecord underWay,
             std::optional<NotedDeletion> noted, const RepositoryReader::LookAside& look,
             std::optional<DeletionPlan> planned = std::nullopt, const BeforeChange& branchGone = {});

// Where each branch points now, read in one run (a symbolic ref counts as none: it is no branch
// of its own); nothing when git can't tell.
QCoro::Task<std::optional<QHash<QString, QString>>> branchTips(const GitClient& git,
                                                               const QString& repository);

} // namespace tallix::WorkDeleter::steps
