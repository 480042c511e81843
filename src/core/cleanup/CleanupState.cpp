#include "core/cleanup/CleanupState.h"

namespace tallix {

CleanupState CleanupState::of(const BranchesStore& store) {
    CleanupState state;
    state.activity = store.snapshot().activity;
    state.gitIsMissing = store.snapshot().gitIsMissing;
    state.progress = store.cleanupProgress();
    state.result = store.resultMessage();
    state.disk = store.diskSpace();
    state.isDeleting = store.isDeleting();
    state.stuckRemovals = store.snapshot().stuckRemovals;
    state.placesTaken = store.snapshot().placesTaken;
    state.unreadableDeletionLog = store.snapshot().unreadableDeletionLog;
    state.unreadableDeletionRecords = store.snapshot().unreadableDeletionRecords;
    return state;
}

QString CleanupText::items(qsizetype count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" item") : QStringLiteral(" items"));
}

QString CleanupText::stuckRemoval(const QString& path, const QString& takenPlace) {
    if (!takenPlace.isEmpty())
        return QStringLiteral("The worktree at ") + takenPlace +
               QStringLiteral(" was kept aside because something is at its place now. Its files are in ") +
               path + u'.';
    return QStringLiteral("Some files of an earlier cleanup couldn't be deleted. They are in ") + path + u'.';
}

} // namespace tallix
