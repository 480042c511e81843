#include "core/cleanup/StorageCleanup.h"

#include "core/format/Formatting.h"

namespace tallix {

StorageCleanupButtonText StorageCleanupButtonText::of(const CleanupState& state,
                                                      const WorkRows& safeToClear) {
    if (state.progress)
        return {QStringLiteral("Show Progress\u2026"), QStringLiteral("hourglass"),
                QStringLiteral("Open cleanup progress and recovery controls"), true, false};
    if (state.result)
        return {QStringLiteral("View Cleanup Result\u2026"), QStringLiteral("sparkles"),
                QStringLiteral("Open cleanup progress and recovery controls"), true, false};
    return {QStringLiteral("Review and Clear\u2026"), QStringLiteral("sparkles"),
            QStringLiteral("Review the selected items before anything is cleared"), !safeToClear.isEmpty(),
            true};
}

QString StorageCleanupSummary::summary(const CleanupState& state, const WorkRows& safeToClear,
                                       const ClearPicks& picks) {
    if (state.progress)
        return QString::number(state.progress->completed) + QStringLiteral(" of ") +
               Formatting::counted(state.progress->total, "item", "items") + QStringLiteral(" processed");
    if (state.result)
        return state.result->isProblem ? QStringLiteral("Cleanup needs attention")
                                       : QStringLiteral("Operation complete");
    if (safeToClear.isEmpty())
        return state.activity.kind() == BranchesActivity::Kind::idle
                   ? QStringLiteral("Nothing to clear right now")
                   : QStringLiteral("Checking repositories\u2026");
    if (picks.count >= 1)
        return QStringLiteral("About ") + Formatting::fileCount(picks.bytes) +
               QStringLiteral(" can be freed from ") + CleanupText::items(picks.count) + u'.';
    return QStringLiteral("Review ") + CleanupText::items(safeToClear.size()) +
           QStringLiteral(" to choose what to clear.");
}

} // namespace tallix
