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

bool WorkRows::relay(const QSet<const WorkItem*>& leaving, std::vector<Arrival> arrivals,
                     std::vector<qsizetype>* places, Change* change) {
    if (leaving.isEmpty() && arrivals.empty())
        return true;
    const qsizetype size =
        std::max<qsizetype>(m_rows.size() - leaving.size() + qsizetype(arrivals.size()), 0);
    QList<SharedWorkItem> rows;
    rows.reserve(size);
    std::vector<qsizetype> at;
    if (places)
        at.reserve(std::size_t(size));
    Change moved;
    std::size_t next = 0;
    qsizetype left = 0;
    for (qsizetype i = 0; i <= m_rows.size(); ++i) {
        for (; next < arrivals.size() && arrivals[next].at == i; ++next) {
            if (change)
                moved.came.push_back(rows.size());
            rows.append(std::move(arrivals[next].row));
            if (places)
                at.push_back(arrivals[next].place);
        }
        if (i == m_rows.size())
            break;
        if (!leaving.isEmpty() && leaving.contains(m_rows.at(i).operator->())) {
            ++left;
            if (change)
                moved.gone.push_back(i);
            continue;
        }
        rows.append(m_rows.at(i));
        if (places)
            at.push_back((*places)[std::size_t(i)]);
    }
    if (left != leaving.size())
        return false;
    m_rows = std::move(rows);
    if (places)
        *places = std::move(at);
    if (change)
        *change = std::move(moved);
    return true;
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
