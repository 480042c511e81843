#pragma once
// Clears one row with git: its worktree first, then its local branch. WorkRestorer brings it back
// from the record the clearing left.
//
// Nothing is forced. A worktree stays where the board's rules refuse it over what is read right
// before its move (WorkRules::eligibility). It stays where something changed since the review
// (ChangeSinceReview): files, its commit or branch, git's record of it, the folder at its place.
// It stays where a running program works in it. A branch goes only at the commit that was
// reviewed, and never through a symbolic ref (steps::deleteBranches, the one way a branch goes).
// A worktree without a branch goes only while its HEAD is still that commit.
//
// The row's record is saved as under way before the first change (BeforeChange); a row whose
// record can't be saved is not touched. A worktree's folder is noted in the pending removals,
// then moved aside in its parent, and only then does git forget the worktree. Where git refuses,
// the folder is moved back. The folder is deleted after, by the caller (HandOff). Its note stays
// until the folder is back or gone, so the next start puts it back or finishes its removal.
//
// The branch's deletion is noted in the record (StepNote, with the locks its gits may take). A
// worktree row's note goes with the save before its move; it is saved again before the deletion
// only where the transaction's locks or the note's window no longer hold, and dropped where no git
// followed. The config's lock, whose content any change of the config since makes other, is noted
// again with the record saying the branch went, right before the config changes. So the next
// start settles what a killed deletion left (settle).
//
// Every look at the folder and into the repository's git folder goes through the caller's look
// (without one, the pool).
// Git runs one step at a time. Nothing throws, and nothing a later step fails at is undone.
#include "core/async/Clock.h"
#include "core/git/WorkItem.h"
#include "core/git/clearing/DeletionOutcome.h"
#include "core/git/clearing/DeletionRecord.h"
#include "core/git/clearing/FolderRemoval.h"
#include "core/git/clearing/PendingRemovals.h"
#include "core/git/reading/CommandOutput.h"
#include "core/git/reading/FilterAnswers.h"
#include "core/git/reading/GitClient.h"
#include "core/git/reading/GitWorktreeRecord.h"
#include "core/git/reading/RepositoryReader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tallix::WorkDeleter {

inline constexpr std::chrono::milliseconds removeTimeout{120000};
inline constexpr std::chrono::milliseconds gitTimeout{20000};

// Takes over a folder moved aside (and noted, held, in the pending removals) once git let go
// of it: the caller deletes it, takes it out of the pending removals when it is gone, and
// releases it there when the deletion ends. The folder is the caller's once the call returns;
// a clearing that ends before (a hand-off that throws included) releases it itself.
using HandOff = std::function<void(const FolderRemoval::MovedFolder& folder)>;

// Saves the row's record, marked under way, before the clearing changes anything, and again,
// in place of the first, as it changes (a git step noted in it). Gives why it is not on disk;
// then the clearing changes nothing more.
using BeforeChange = std::function<QCoro::Task<std::optional<QString>>(DeletionRecord record)>;

// Awaited right before a row's branch step: a caller clearing several rows lets one branch step
// go at a time (each takes git's ref and config locks), while the next row's folder goes.
using BranchTurn = std::function<QCoro::Task<void>()>;

// Called once a worktree row's folder, moved aside, passed its last check, right before git
// forgets the worktree: a caller clearing several rows may start the next row's turn there.
using LastChecked = std::function<void()>;

// A caller's own last look at a worktree row (blocking, aside), made with the move's last check
// and again once the folder moved, after the programs in it were looked at: a reason keeps the
// folder in place. For what the caller read at the row's turn (its branch's tip and the stashes),
// which must hold until git lets the folder go.
using LastLook = std::function<std::optional<QString>()>;

// What a caller clearing several rows hears of a worktree row's steps besides its outcome.
enum class Heard {
    // Its ignored entries are not those its review measured (some new, or changed): what was
    // measured of its folder no longer holds.
    ignoredChanged,
    // A check made after its record's save was asked refused it, and nothing of it changed: its
    // folder never moved, or is back in its place.
    leftInPlace,
    // Its folder went, then its branch's step found the branch at another tip than reviewed, or
    // gone: it changed after the folder's last look, and stayed.
    branchChanged,
};

// How a worktree row whose folder went and whose branch then stayed begins to say so.
inline const QString folderWithoutBranch = QStringLiteral("Its folder was cleared, but not its branch. ");

// A caller's part in a worktree row's steps, where it clears several rows.
struct RowHooks {
    BranchTurn branchTurn;
    LastChecked lastChecked;
    LastLook lastLook;
    std::function<void(Heard)> heard;
    // What the walks of its ignored entries are timed on (IgnoredEntries::timeBound); none: the live
    // clock.
    std::shared_ptr<Clock> clock;
    // Saves the record again saying its branch went, before the branch's settings leave the config
    // (none: as the row's other saves, BeforeChange): a caller clearing several rows may carry it
    // with a write it makes anyway, the next row's save.
    BeforeChange branchGone;
};

// item: a row the board offered (its facts as reviewed). repository: the folder git runs in
// (the row's repository id). The outcome is deleted
// with a record, or failed with the row's display name, the sentence and a record when
// the worktree was already removed.
// Without a hand-off the moved folder is deleted before the outcome comes back; with one it is
// handed off as soon as git let it go, before the branch's step (branchTurn: awaited before that
// step). A branch gone whose settings its removal left
// (refused: a user's lock in its way) is failed with its record, saying so.
// filters: the run's, when it clears several rows. listed: git's list of the repository's
// worktrees as a batch's read of it gave it right before, which the row's checks then take
// rather than asking git again; the folder's own files are still read right before its move.
// look: how the row's looks at its folder and git's files of it run (the caller bounds them);
// one that got no answer before the move refuses the row with the board's sentence, one from the
// move on leaves the record under way and the folder noted for the next start
// (DeletionOutcome::leftForNextStart). Without one, they run on the pool.
// stop: looked at between the checks before the first change, which it cuts short (then the
// outcome is failed, without a record, and nothing changed); from the first change on, the row
// goes on to its end. clearing: the run's, which its record carries (DeletionRecord::clearing).
// hooks: the caller's part in its steps (RowHooks).
QCoro::Task<DeletionOutcome> perform(GitClient git, WorkItem item, QString repository, QDateTime now,
                                     PendingRemovals pending = PendingRemovals(), HandOff handOff = {},
                                     BeforeChange beforeChange = {}, FilterAnswers filters = {},
                                     std::optional<QList<GitWorktreeRecord>> listed = std::nullopt,
                                     RepositoryReader::LookAside look = {}, CancelToken stop = {},
                                     std::optional<QUuid> clearing = std::nullopt, RowHooks hooks = {});

// Why a row stopped before its first change stays: a stop came.
inline const QString stoppedBeforeChange = QStringLiteral("The clearing was stopped before this row.");

// Saves the rows' records, each marked under way, in one write before the clearing changes
// anything. Gives why they are not on disk; then the clearing changes nothing. Called again with a
// record saved before (a step noted anew), that record takes the place of the one saved.
using BeforeChanges = std::function<QCoro::Task<std::optional<QString>>(QList<DeletionRecord> records)>;

struct BranchesDeletion {
    QList<DeletionOutcome> outcomes; // one per row, in the order given
    QList<QUuid> begun;              // the records saved under way
    // Those of them that stay under way for the next start to settle from git's answer: git can't
    // tell whether their branches are gone (DeletionOutcome::leftForNextStart).
    QList<QUuid> leftUnderWay;
    // Those of them whose disk stopped answering: nothing in this process settles them.
    QList<QUuid> leftInFlight;
    // What the step cost whatever the batch's size: the config's read and its one change.
    std::chrono::nanoseconds fixedCost{0};
    // The record that keeps the step's note under way though its branch stayed: a git Tallix
    // ended at its time-out may have left its locks.
    std::optional<DeletionRecord> keptUnderWay;
};

// Branch rows (no folder) of one repository, each checked against one fresh read by the caller.
// A row whose ref lock, or a lock every deletion takes (the packed refs', the config's), is there
// already fails, as git would. The others' records are saved under way in one write, each with its
// branch's whole section of the config, one of them with the step's note (StepNote: every lock the
// transaction and the settings' removal may take, GitStepLocks). Then the branches go through
// deleteBranches: a branch that is checked out, held or another name now, or that moved, stays,
// said on its row; one git can't tell of stays under way for the next start (leftForNextStart);
// one put back right after stays with no record. The settings of the branches proven gone go
// then, as git's own branch deletion drops them (an empty section too), in one change of the
// config (SettingsRemoval; a record whose removal didn't end keeps settingsLeft, and a row whose
// removal was refused, a user's lock in its way, is failed with its record, saying so). Each
// record keeps the section as the removal took it. The gits of the step share one bound, which
// the note covers; where one ran out of time, the note stays in its record for the next start
// (settleMany). look: how the looks into the repository's git folder run (the caller bounds them;
// none: on the pool); one that gets no answer leaves every row untouched before the transaction,
// and those deleted under way after it. clearing: the run's, which every record carries.
QCoro::Task<BranchesDeletion> performBranches(GitClient git, QList<WorkItem> items, QString repository,
                                              QDateTime now, BeforeChanges beforeChanges = {},
                                              RepositoryReader::LookAside look = {},
                                              std::optional<QUuid> clearing = std::nullopt);

// The one git run that deletes the branches (name, expected tip): one ref transaction, which git
// makes whole or not at all, following no symbolic ref (a name that is one is deleted itself).
QCoro::Task<CommandOutput> deleteRefs(GitClient git, QString repository,
                                      QList<std::pair<QString, QString>> branches,
                                      std::chrono::milliseconds timeout = gitTimeout);

// Saves records a settling notes its step in (StepNote), each in place of the record as the log
// holds it, before that step's git runs. Gives whether they are on disk; else the step does not run.
using NoteSettling =
    std::function<QCoro::Task<bool>(QList<std::pair<DeletionRecord, DeletionRecord>> seenAndNoted)>;

struct Settled {
    QList<DeletionRecord> seen;                   // each record as the log holds it now
    QList<std::optional<DeletionRecord>> settled; // what it comes to (nothing: it goes)
};

// What several records an earlier run left under way come to, as settle() says of each, with one
// read of the branches per repository for the records of branches alone. Then, where a record's
// branch is gone and its settings may be left (settingsLeft: a removal that didn't end, or never
// began), they go, one change of the config per repository noted first in one of the records
// (note): a branch made again since keeps the section it finds.
// looksAt: how the looks into a repository's git folder run (the caller bounds them; none: on the
// pool); a record whose look got no answer stays as it is, for a later settling.
using LooksAt = std::function<RepositoryReader::LookAside(const QString& repository)>;
QCoro::Task<Settled> settleMany(GitClient git, QList<DeletionRecord> records, NoteSettling note = {},
                                LooksAt looksAt = {});

// What a record an earlier run left under way comes to: the record of what git no longer
// has (no longer under way; a branch at another tip than the recorded one counts as gone only
// where it was made again since: its ref's log, whole from the branch's making, never held the
// recorded tip (git deletes a ref's log with it), or, where no log can tell, the recorded tip is
// not in its history; one that moved on stays; its settings still to go where settingsLeft),
// nothing when nothing was removed, or the record as it is while git can't tell (no git starts
// while the repository's worktree records can't be read). First the locks its noted step's
// killed git left go, those the note proves its own (LeftLocks); while one stays for now (a
// program or a git at it) the record keeps the note, under way still when nothing was removed,
// for the next start. Any other record, one left restoring too (WorkRestorer::settle finishes
// that), comes back as it is.
QCoro::Task<std::optional<DeletionRecord>> settle(GitClient git, DeletionRecord record,
                                                  RepositoryReader::LookAside look = {});

// The record with what the killed git of its noted step left dealt with: the locks the note
// proves that git's removed (LeftLocks), the note dropped once none stays for now (a program or
// a git at it, a look that failed), else kept for the next start.
QCoro::Task<DeletionRecord> settledStep(DeletionRecord record, RepositoryReader::LookAside look = {});
// The reason as a sentence of its own, ended with a full stop, so that another can follow.
QString sentence(QString reason);

// "Git took too long to <doing>." or "Git couldn't <doing>: " and git's first error line; where
// Tallix refused to run git, its own reason.
QString failureText(const CommandOutput& output, const QString& doing);

} // namespace tallix::WorkDeleter
