#pragma once
// What the cleanup views read of the branches store, as one value: the scanner's activity,
// whether git is missing, the running clearing or restore, the last run's words, the disk
// and whether a run is under way. The views' texts are worked out from it, so they are
// tested without a store.
#include "core/branches/BranchesActivity.h"
#include "core/branches/DiskSpace.h"
#include "core/branchesstore/BranchesStore.h"

#include <optional>

namespace tallix {

struct CleanupState {
    BranchesActivity activity = BranchesActivity::idle();
    bool gitIsMissing = false;
    std::optional<BranchesStore::CleanupProgress> progress;
    std::optional<BranchesStore::ResultMessage> result;
    std::optional<DiskSpace> disk;
    bool isDeleting = false;
    QStringList stuckRemovals;                    // folders cleanups could not delete whole, still there
    QMap<QString, QString> placesTaken;           // of those, kept aside as something is at their place now
    std::optional<QString> unreadableDeletionLog; // where a deletion log Tallix could not read is kept
    qsizetype unreadableDeletionRecords = 0;      // of a log read in part, the records kept there

    static CleanupState of(const BranchesStore& store);

    friend bool operator==(const CleanupState&, const CleanupState&) = default;
};

namespace CleanupText {

// "1 item", "0 items", "3 items".
QString items(qsizetype count);
// "Some files of an earlier cleanup couldn't be deleted. They are in <path>.", or, for a worktree
// kept aside because something is at its place (takenPlace) now, that.
QString stuckRemoval(const QString& path, const QString& takenPlace = {});

} // namespace CleanupText

} // namespace tallix
