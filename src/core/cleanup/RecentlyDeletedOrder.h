#pragma once
// The order of Recently Deleted: newest first, and the rows cleared together by name, as a
// person reads them (NaturalOrder), so that one branch is found among the thousands of a
// clearing. The rows of one clearing run are those that carry its id (DeletionRecord::clearing):
// a block of their own, placed by the run's newest record, whenever the runs before and after
// it ran. A record of an earlier build names no run: among such records, one cleared less than
// `together` after the one before it counts as the same time, as a clearing stamped each batch
// with the batch's own time, seconds apart.
#include "core/git/clearing/DeletionRecord.h"

#include <QList>

#include <chrono>

namespace tallix::RecentlyDeletedOrder {

inline constexpr std::chrono::seconds together{60};

// The places of the records in that order; those of one name by repository, then newest first.
// Places, not copies: a record is large, and a log holds thousands.
QList<qsizetype> order(const QList<DeletionRecord>& records);

} // namespace tallix::RecentlyDeletedOrder
