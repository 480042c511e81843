#include "core/cleanup/RecentlyDeletedText.h"

#include "core/format/Formatting.h"
#include "core/git/clearing/WorktreeOwnFiles.h"

namespace tallix::RecentlyDeletedText {

const QString empty = QStringLiteral("No items available to restore.");

std::optional<QString> topButton(const CleanupState& state) {
    if (state.progress)
        return QStringLiteral("Show Cleanup Progress\u2026");
    if (state.result)
        return QStringLiteral("View Cleanup Result\u2026");
    return std::nullopt;
}

QStringList leftovers(const CleanupState& state) {
    QStringList shown;
    for (const QString& path : state.stuckRemovals)
        if (!state.result || !state.result->leftovers.contains(path))
            shown.append(path);
    return shown;
}

std::optional<QString> unreadableLog(const CleanupState& state) {
    if (!state.unreadableDeletionLog)
        return std::nullopt;
    if (state.unreadableDeletionRecords == 1)
        return QStringLiteral("Tallix couldn't read one of its records of cleared rows, so that row can't be "
                              "restored here. The record is kept at ") +
               *state.unreadableDeletionLog + u'.';
    if (state.unreadableDeletionRecords > 1)
        return QStringLiteral(
                   "Tallix couldn't read %1 of its records of cleared rows, so those rows can't be "
                   "restored here. The records are kept at ")
                   .arg(state.unreadableDeletionRecords) +
               *state.unreadableDeletionLog + u'.';
    return QStringLiteral("Tallix couldn't read its record of cleared rows, so they can't be restored here. "
                          "The file is kept at ") +
           *state.unreadableDeletionLog + u'.';
}

QString label(qsizetype restorable) {
    if (restorable < 1)
        return QStringLiteral("Recently Deleted");
    return QStringLiteral("Recently Deleted (") + QString::number(restorable) + u')';
}

QString caption(const DeletionRecord& record, const QDateTime& now) {
    return record.repositoryName + QStringLiteral(" \u00b7 ") +
           Formatting::relativeDate(record.deletedAt, now);
}

QString restoreName(const DeletionRecord& record) {
    return QStringLiteral("Restore ") + record.displayName;
}

std::optional<QString> unfinished(const DeletionRecord& record) {
    if (!record.unfinishedBecause)
        return std::nullopt;
    return QStringLiteral("Its restore isn't finished. ") + *record.unfinishedBecause;
}

std::optional<QString> notBroughtBack(const DeletionRecord& record) {
    if (!record.worktreePath || record.worktreeFilesNotKept.isEmpty())
        return std::nullopt;
    return WorktreeOwnFiles::notBroughtBack(record.worktreeFilesNotKept);
}

} // namespace tallix::RecentlyDeletedText
