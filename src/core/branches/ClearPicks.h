#pragma once
// What the default ticks of a clear review take of a lane (every row but the folders used in
// the last 3 days: ClearSelection's defaults), as totals: the page says them for the whole safe
// lane at every change, which a board works out from the rows it keeps (BranchesBoard::defaultPicks).
#include "core/branches/WorkRows.h"

#include <QDateTime>

namespace tallix {

struct ClearPicks {
    qsizetype count = 0;
    qint64 bytes = 0;      // their measured sizes; unmeasured rows add nothing
    qint64 cacheBytes = 0; // of those, build caches (a negative one counts as none)

    ClearPicks() = default;
    ClearPicks(qsizetype count, qint64 bytes, qint64 cacheBytes)
        : count(count), bytes(bytes), cacheBytes(cacheBytes) {}
    // Of every row of the list, ticked as ClearSelection(rows, now) ticks them.
    ClearPicks(const WorkRows& rows, const QDateTime& now);

    friend bool operator==(const ClearPicks&, const ClearPicks&) = default;
};

} // namespace tallix
