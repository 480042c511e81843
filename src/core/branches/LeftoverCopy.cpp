#include "core/branches/LeftoverCopy.h"

#include "core/branches/ByteSum.h"

namespace tallix {

qint64 LeftoverCopy::bytes() const {
    qint64 sum = 0;
    for (const WorkItem& item : items)
        if (item.size)
            sum = ByteSum::add(sum, item.size->totalBytes);
    return sum;
}

qsizetype LeftoverCopy::unsavedCount() const {
    return std::count_if(items.begin(), items.end(),
                         [](const WorkItem& item) { return item.status() == WorkStatus::localWork; });
}

} // namespace tallix
