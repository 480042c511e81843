#include "ui/main/CleanupReview.h"

#include "core/cleanup/DeleteReviewText.h"

namespace tallix::CleanupReview {

ClearReviewTicks::Start ticks(std::optional<ClearGroup> only) {
    return ClearReviewTicks::Start(only);
}

QSet<QString> deleteTicks(const QList<WorkItem>& items, const QDateTime& now) {
    return DeleteReviewText::startTicks(items, now);
}

} // namespace tallix::CleanupReview
