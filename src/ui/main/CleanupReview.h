#pragma once
// The two reviews nothing on the page is cleared without: the clear review of safe rows with
// tick boxes, and the delete review of one row chosen from its card; and which rows each
// starts with ticked.
#include "core/branches/ClearGroup.h"
#include "core/cleanup/ClearReviewTicks.h"
#include "core/cleanup/ReviewRequests.h"
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tallix {

namespace CleanupReview {

// Every row but those used in the last 3 days; with a group, exactly that group's rows. The
// sheet reads each row's tick as it sorts the rows into groups.
ClearReviewTicks::Start ticks(std::optional<ClearGroup> only);
// The rows nothing speaks against: a row with any caution starts unticked.
QSet<QString> deleteTicks(const QList<WorkItem>& items, const QDateTime& now);

} // namespace CleanupReview

} // namespace tallix
