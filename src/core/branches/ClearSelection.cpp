#include "core/branches/ClearSelection.h"

#include "core/branches/ByteSum.h"
#include "core/branches/ClearGroup.h"

namespace tallix {

ClearSelection::ClearSelection(const QList<WorkItem>& items, const QDateTime& now) {
    chosen.reserve(items.size());
    for (const WorkItem& item : items)
        if (clearGroup(item, now) != ClearGroup::recent)
            chosen.insert(item.id);
}

std::optional<bool> ClearSelection::state(const QList<WorkItem>& items) const {
    qsizetype count = 0;
    for (const WorkItem& item : items)
        count += chosen.contains(item.id) ? 1 : 0;
    if (count == 0)
        return false;
    if (count == items.size())
        return true;
    return std::nullopt;
}

void ClearSelection::set(const QList<WorkItem>& items, bool isChosen) {
    for (const WorkItem& item : items) {
        if (isChosen)
            chosen.insert(item.id);
        else
            chosen.remove(item.id);
    }
}

QList<WorkItem> ClearSelection::chosenItems(const QList<WorkItem>& items) const {
    QList<WorkItem> result;
    for (const WorkItem& item : items)
        if (chosen.contains(item.id))
            result.append(item);
    return result;
}

qint64 ClearSelection::bytes(const QList<WorkItem>& items) const {
    qint64 sum = 0;
    for (const WorkItem& item : items)
        if (item.size && chosen.contains(item.id))
            sum = ByteSum::add(sum, item.size->totalBytes);
    return sum;
}

} // namespace tallix
