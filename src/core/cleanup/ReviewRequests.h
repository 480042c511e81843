#pragma once
// The two reviews nothing on the page is cleared without, as the page hands them to their
// sheets: the clear review of safe rows with its starting ticks, and the delete review of
// rows chosen one at a time from their cards.
#include "core/branches/WorkRows.h"
#include "core/cleanup/ClearReviewTicks.h"
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

namespace tallix {

struct ClearReviewRequest {
    QUuid id; // fresh for every review, so each opens a new sheet
    // Shared with the board they come from: a review of thousands copies none.
    WorkRows items;
    ClearReviewTicks::Start ticks; // ticked when the sheet opens
    QDateTime now;                 // when the review started; the sheet's texts and groups use it

    friend bool operator==(const ClearReviewRequest&, const ClearReviewRequest&) = default;
};

struct DeleteReviewRequest {
    QUuid id;
    QList<WorkItem> items;

    friend bool operator==(const DeleteReviewRequest&, const DeleteReviewRequest&) = default;
};

} // namespace tallix
