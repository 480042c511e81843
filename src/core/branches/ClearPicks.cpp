#include "core/branches/ClearPicks.h"

#include "core/branches/ByteSum.h"
#include "core/branches/ClearGroup.h"

#include <algorithm>

namespace tallix {

ClearPicks::ClearPicks(const WorkRows& rows, const QDateTime& now) {
    ByteSum::Total total;
    ByteSum::Total cache;
    for (const WorkItem& item : rows) {
        if (clearGroup(item, now) == ClearGroup::recent)
            continue;
        ++count;
        if (item.size) {
            total.add(item.size->totalBytes);
            cache.add(std::max<qint64>(0, item.size->cacheBytes));
        }
    }
    bytes = total.value();
    cacheBytes = cache.value();
}

} // namespace tallix
