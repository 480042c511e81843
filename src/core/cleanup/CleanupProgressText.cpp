#include "core/cleanup/CleanupProgressText.h"

#include "core/format/Formatting.h"

namespace tallix {

namespace {

using Operation = BranchesStore::CleanupProgress::Operation;

} // namespace

const QString CleanupProgressText::footnote =
    QStringLiteral("Cleanup continues when this popup or the main window is closed.");
const QString CleanupProgressText::idleText = QStringLiteral("No cleanup is running");
const QString CleanupProgressText::showLeftoverTitle = QStringLiteral("Show in Files");
const QString CleanupProgressText::restorationNote =
    QStringLiteral("Restore brings back branches and folders. Caches and ignored files cannot be restored.");

CleanupProgressText::Body CleanupProgressText::body() const {
    if (store.progress)
        return Body::progress;
    return store.result ? Body::result : Body::idle;
}

QString CleanupProgressText::title() const {
    return store.progress && store.progress->operation == Operation::restoring
               ? QStringLiteral("Restoring Items")
               : QStringLiteral("Cleanup");
}

QString CleanupProgressText::progressLabel() const {
    if (!store.progress)
        return QString();
    if (store.progress->isStopping)
        return QStringLiteral("Stopping after the current item");
    return store.progress->operation == Operation::restoring ? QStringLiteral("Restoring items")
                                                             : QStringLiteral("Clearing reviewed items");
}

QString CleanupProgressText::progressSymbol() const {
    return store.progress && store.progress->operation == Operation::restoring
               ? QStringLiteral("arrow.uturn.backward")
               : QStringLiteral("sparkles");
}

double CleanupProgressText::barValue() const {
    return store.progress ? double(store.progress->completed) : 0;
}

double CleanupProgressText::barTotal() const {
    return store.progress && store.progress->total > 1 ? double(store.progress->total) : 1;
}

QString CleanupProgressText::countLine() const {
    if (!store.progress)
        return QString();
    return QString::number(store.progress->completed) + QStringLiteral(" of ") +
           Formatting::counted(store.progress->total, "item", "items") + QStringLiteral(" processed");
}

QString CleanupProgressText::nameLine() const {
    if (!store.progress || !store.progress->currentName)
        return QStringLiteral("Preparing\u2026");
    return *store.progress->currentName;
}

QString CleanupProgressText::resultLabel() const {
    return store.result && store.result->isProblem ? QStringLiteral("Needs attention")
                                                   : QStringLiteral("Operation complete");
}

QString CleanupProgressText::resultSymbol() const {
    return store.result && store.result->isProblem ? QStringLiteral("exclamationmark.triangle")
                                                   : QStringLiteral("checkmark.circle");
}

std::optional<QString> CleanupProgressText::freedLine() const {
    if (!store.result || store.result->freedBytes < 1)
        return std::nullopt;
    return QStringLiteral("Freed about ") + Formatting::fileCount(store.result->freedBytes);
}

std::optional<QString> CleanupProgressText::leftoverToShow() const {
    if (body() != Body::result || store.result->leftovers.isEmpty())
        return std::nullopt;
    return store.result->leftovers.first();
}

bool CleanupProgressText::showsRestorationNote() const {
    return store.result && !store.result->undoable.isEmpty();
}

std::optional<CleanupProgressText::Button> CleanupProgressText::firstButton() const {
    if (store.progress) {
        if (store.progress->operation == Operation::restoring)
            return std::nullopt;
        const bool stopping = store.progress->isStopping;
        return Button{Control::stop,
                      stopping ? QStringLiteral("Stopping\u2026") : QStringLiteral("Stop After Current Item"),
                      !stopping};
    }
    if (store.result && !store.result->undoable.isEmpty())
        return Button{Control::restore, QStringLiteral("Restore Cleared Items"), !store.isDeleting};
    return std::nullopt;
}

CleanupProgressText::Button CleanupProgressText::lastButton() const {
    if (store.progress)
        return {Control::hide, QStringLiteral("Hide"), true};
    return {Control::done, QStringLiteral("Done"), true};
}

} // namespace tallix
