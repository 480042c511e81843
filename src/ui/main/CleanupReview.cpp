#include "ui/main/CleanupReview.h"

#include "core/branches/BranchesPresentation.h"

namespace tallix::CleanupReview {

ClearSelection ticks(const QList<WorkItem>& items, const QDateTime& now, std::optional<ClearGroup> only) {
    if (!only)
        return ClearSelection(WorkRows(items), now);
    ClearSelection selection;
    for (const WorkItem& item : items)
        if (clearGroup(item, now) == *only)
            selection.chosen.insert(item.id);
    return selection;
}

QSet<QString> deleteTicks(const QList<WorkItem>& items, const QDateTime& now) {
    QSet<QString> chosen;
    for (const WorkItem& item : items)
        if (BranchesPresentation::cautions(item, now).isEmpty())
            chosen.insert(item.id);
    return chosen;
}

} // namespace tallix::CleanupReview
