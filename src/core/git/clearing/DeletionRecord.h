#pragma once
// What clearing one row removed, enough to bring it back: kept in the deletion log.
#include "core/git/clearing/StepNote.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace tallix {

// One entry of a branch's section of the repository's config (branch.<name>.<key>), as git lists
// it: the key's name in git's letter case, and its value (none for a key set without one).
struct BranchSetting {
    QString key;
    std::optional<QString> value;

    friend bool operator==(const BranchSetting&, const BranchSetting&) = default;
};

struct DeletionRecord {
    QUuid id;                    // the record's own
    QString repositoryDirectory; // where git ran; restoring runs there too
    QString repositoryName;
    QString displayName;                 // the row's, when it was cleared
    std::optional<QString> worktreePath; // only when a folder existed and was removed
    std::optional<QString> branch;
    bool branchWasDeleted = false;
    std::optional<QString> tip;
    std::optional<QString> upstream;
    QDateTime deletedAt;
    // What git kept for the removed worktree alone in its own git folder (WorktreeOwnFiles),
    // by name there, as it was when cleared: a restore makes the new git folder's own files
    // these before the checkout. None in a record of an earlier build, which restores as git
    // adds a worktree.
    std::optional<QMap<QString, QByteArray>> worktreeFiles;
    // Those of them there that could not be kept (WorktreeOwnFiles::Kept::notKept), which a
    // restore does not bring back.
    QStringList worktreeFilesNotKept;
    // The removed worktree's record in git's folder (<repository>/worktrees/<record>), noted
    // before git's removal of it: what that removal, cut short, left of it is finished at the
    // next start and by a Restore (WorktreeOwnFiles::finishRemoval). None in a record of an
    // earlier build.
    std::optional<StepNote::Made> worktreeRecord;
    // Saved before the clearing's first change and completed after its last: a record an
    // earlier run left under way is settled from what git shows. While under way,
    // worktreePath and branchWasDeleted say what the clearing goes on to remove.
    bool underWay = false;
    // Saved before a restore's first change and dropped with the record once it is back: a
    // record an earlier run left restoring is settled from what git shows.
    bool restoring = false;
    // The mark (ProcessMark) of the process whose clearing or restore has the record under way
    // or restoring: no other process settles it while that one runs.
    std::optional<QUuid> heldBy;
    // Why a Restore the user asked for could not finish: the record stays restoring, held by no
    // process, and Recently Deleted says so until a Restore finishes it.
    std::optional<QString> unfinishedBecause;
    // The git step of the clearing under way, or of the restore, whose git may have been killed
    // with Tallix, until what it left is dealt with (kept under "restoreStep", as earlier builds
    // kept a Restore's).
    std::optional<StepNote> step;
    // The deleted branch's whole section of the repository's config, in git's order, which a
    // restore sets again where the branch lacks a key. None in a record of an earlier build (its
    // upstream alone comes back) or of a row whose branch was not deleted.
    std::optional<QList<BranchSetting>> settings;
    // The branch's section may still be in the config: removed, once its branch is proven gone,
    // by the clearing or else by the next start's settling.
    bool settingsLeft = false;
    // Under way: git deleted the branch, saved before its settings go. Whatever has its name at the
    // next start (a branch made again, at its tip or on its work) is another branch then, and the
    // record keeps the section that only it holds once the settings went.
    bool branchGone = false;
    // The clearing run that made the record: every record of one run carries the same, so
    // Recently Deleted lists a run's rows together. None in a record of an earlier build.
    std::optional<QUuid> clearing;

    // The ids in their upper-case standard form; optional keys left out when absent (underWay,
    // restoring, settingsLeft and branchGone when not set, the names not kept when there are none; the
    // worktree's files in base64; each setting a key and, when set, its value); the dates as our
    // cache files write dates.
    QJsonObject toJson() const;
    // Nothing when a required key is missing or any key holds a malformed value.
    static std::optional<DeletionRecord> fromJson(const QJsonObject& object);

    friend bool operator==(const DeletionRecord&, const DeletionRecord&) = default;
};

} // namespace tallix
