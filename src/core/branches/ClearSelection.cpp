#include "core/branches/ClearSelection.h"

#include "core/branches/ByteSum.h"
#include "core/branches/ClearGroup.h"

namespace tallix {

ClearSelection::ClearSelection(const WorkRows& items, const QDateTime& now) {
    chosen.reserve(items.size());
    for (const WorkItem& item : items)
        if (clearGroup(item, now) != ClearGroup::recent)
            chosen.insert(item.id);
}

std::optional<bool> ClearSelection::state(const WorkRows& items) const {
    qsizetype count = 0;
    for (const WorkItem& item : items)
        count += chosen.contains(item.id) ? 1 : 0;
    if (count == 0)
        return false;
    if (count == items.size())
        return true;
    return std::nullopt;
}

void ClearSelection::set(const WorkRows& items, bool isChosen) {
    for (const WorkItem& item : items) {
        if (isChosen)
            chosen.insert(item.id);
        else
            chosen.remove(item.id);
    }
}

WorkRows ClearSelection::chosenItems(const WorkRows& items) const {
    WorkRows result;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (chosen.contains(items[i].id))
            result.append(items, i);
    return result;
}

qint64 ClearSelection::bytes(const WorkRows& items) const {
    qint64 sum = 0;
    for (const WorkItem& item : items)
        if (item.size && chosen.contains(item.id))
            sum = ByteSum::add(sum, item.size->totalBytes);
    return sum;
}

} // namespace tallix
