#include "ui/main/CleanupReview.h"

#include "core/cleanup/DeleteReviewText.h"

namespace tallix::CleanupReview {

ClearSelection ticks(const WorkRows& items, const QDateTime& now, std::optional<ClearGroup> only) {
    if (!only)
        return ClearSelection(items, now);
    ClearSelection selection;
    for (const WorkItem& item : items)
        if (clearGroup(item, now) == *only)
            selection.chosen.insert(item.id);
    return selection;
}

QSet<QString> deleteTicks(const QList<WorkItem>& items, const QDateTime& now) {
    return DeleteReviewText::startTicks(items, now);
}

} // namespace tallix::CleanupReview
