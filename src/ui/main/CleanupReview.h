#pragma once
// The two reviews nothing on the page is cleared without: the clear review of safe rows with
// tick boxes, and the delete review of one row chosen from its card; and which rows each
// starts with ticked.
#include "core/branches/ClearGroup.h"
#include "core/branches/ClearSelection.h"
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace tallix {

struct ClearReviewRequest {
    QUuid id; // fresh for every review, so each opens a new sheet
    QList<WorkItem> items;
    ClearSelection selection; // ticked when the sheet opens
    QDateTime now;            // when the review started; the sheet's texts and groups use it

    friend bool operator==(const ClearReviewRequest&, const ClearReviewRequest&) = default;
};

struct DeleteReviewRequest {
    QUuid id;
    QList<WorkItem> items;

    friend bool operator==(const DeleteReviewRequest&, const DeleteReviewRequest&) = default;
};

namespace CleanupReview {

// Every row but those used in the last 3 days; with a group, exactly that group's rows.
ClearSelection ticks(const QList<WorkItem>& items, const QDateTime& now, std::optional<ClearGroup> only);
// The rows nothing speaks against: a row with any caution starts unticked.
QSet<QString> deleteTicks(const QList<WorkItem>& items, const QDateTime& now);

} // namespace CleanupReview

} // namespace tallix
