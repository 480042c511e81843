#pragma once
// The order of Recently Deleted: newest first, and the rows cleared together by name, as a
// person reads them (NaturalOrder), so that one branch is found among the thousands of a
// clearing. A clearing stamps each batch of its rows with the batch's own time, seconds apart:
// records cleared less than `together` after the one before them count as one time, so that a
// clearing's rows stand together however long it ran.
#include "core/git/clearing/DeletionRecord.h"

#include <QList>

#include <chrono>

namespace tallix::RecentlyDeletedOrder {

inline constexpr std::chrono::seconds together{60};

// The places of the records in that order; those of one name by repository, then newest first.
// Places, not copies: a record is large, and a log holds thousands.
QList<qsizetype> order(const QList<DeletionRecord>& records);

} // namespace tallix::RecentlyDeletedOrder
