#include "core/branches/WorkRows.h"

#include <algorithm>

namespace tallix {

WorkRows::WorkRows(const QList<WorkItem>& rows) {
    m_rows.reserve(rows.size());
    for (const WorkItem& row : rows)
        m_rows.append(SharedWorkItem(row));
}

WorkRows::WorkRows(const WorkRows& list, const QList<qsizetype>& indexes) {
    m_rows.reserve(indexes.size());
    for (const qsizetype index : indexes)
        m_rows.append(list.m_rows.at(index));
}

qsizetype WorkRows::indexOf(const WorkItem& row) const {
    const auto found = std::find_if(m_rows.cbegin(), m_rows.cend(),
                                    [&](const SharedWorkItem& held) { return held.operator->() == &row; });
    return found == m_rows.cend() ? -1 : found - m_rows.cbegin();
}

QList<WorkItem> WorkRows::toList() const {
    QList<WorkItem> list;
    list.reserve(m_rows.size());
    for (const SharedWorkItem& row : m_rows)
        list.append(*row);
    return list;
}

bool operator==(const WorkRows& a, const WorkRows& b) {
    return a.isSharedWith(b) || a.m_rows == b.m_rows;
}

} // namespace tallix
