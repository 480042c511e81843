#pragma once
// The resources section's cleanup button and one-line status: the button starts the clear
// review when nothing runs and reopens the cleanup sheet while a clearing or restore runs or
// its result waits; the status follows the same order (progress, result, the safe lane).
// Both look at the whole safe lane, whatever the branches section filters.
#include "core/branches/ClearPicks.h"
#include "core/branches/WorkRows.h"
#include "core/cleanup/CleanupState.h"

#include <QString>

namespace tallix {

struct StorageCleanupButtonText {
    QString title;
    QString symbol;
    QString hint;
    bool enabled = true;
    bool opensReview = true; // else it shows the cleanup sheet

    friend bool operator==(const StorageCleanupButtonText&, const StorageCleanupButtonText&) = default;

    static StorageCleanupButtonText of(const CleanupState& state, const WorkRows& safeToClear);
};

namespace StorageCleanupSummary {

// "3 of 10 items processed", "Cleanup needs attention", "Operation complete", "Nothing to
// clear right now", "Checking repositories…", "About 1.2 GB can be freed from 2 items.",
// "Review 1 item to choose what to clear."
QString summary(const CleanupState& state, const WorkRows& safeToClear, const ClearPicks& picks);

} // namespace StorageCleanupSummary

} // namespace tallix
