#include "core/cleanup/DeleteReviewText.h"

#include "core/branches/BranchesPresentation.h"
#include "core/format/Formatting.h"

namespace tallix::DeleteReviewText {

const QString note =
    QStringLiteral("Tallix checks each one again just before deleting it, and stops if anything changed.");
const QString staysLine =
    QStringLiteral("Stays: anything on GitHub or another remote, and every commit on main.");
const QString undoLine =
    QStringLiteral("Undo brings back the branch and folder, but not caches or ignored files.");

QSet<QString> startTicks(const QList<WorkItem>& items, const QDateTime& now) {
    QSet<QString> chosen;
    for (const WorkItem& item : items)
        if (BranchesPresentation::cautions(item, now).isEmpty())
            chosen.insert(item.id);
    return chosen;
}

QString title(qsizetype requested) {
    if (requested == 1)
        return QStringLiteral("Delete this?");
    return QStringLiteral("Delete these ") + QString::number(requested) + QStringLiteral(" items?");
}

QString deleteButton(qsizetype chosen) {
    if (chosen >= 2)
        return QStringLiteral("Delete ") + QString::number(chosen) + QStringLiteral(" Items");
    return QStringLiteral("Delete");
}

QString removalText(const WorkItem& item) {
    QString text = QStringLiteral("Removes ") + Formatting::list(item.whatDeleteRemoves());
    if (item.size && item.size->totalBytes > 0)
        // A folder du could not read all of frees at least what it counted.
        text += (item.size->isPartial ? QStringLiteral(", freeing at least ")
                                      : QStringLiteral(", freeing about ")) +
                Formatting::fileCount(item.size->totalBytes);
    return text + u'.';
}

} // namespace tallix::DeleteReviewText
