#include "core/branches/WorkRows.h"

#include <algorithm>

namespace tallix {

WorkRows::WorkRows(QList<WorkItem> rows) {
    m_rows.reserve(rows.size());
    for (const WorkItem& row : std::as_const(rows))
        m_rows.append(&row);
    m_lists.append(std::move(rows));
}

WorkRows::WorkRows(const QList<WorkItem>& list, const QList<qsizetype>& indexes) {
    m_rows.reserve(indexes.size());
    for (const qsizetype index : indexes)
        m_rows.append(&list.at(index));
    m_lists.append(list);
}

void WorkRows::keep(const QList<WorkItem>& list) {
    const bool kept = std::any_of(m_lists.cbegin(), m_lists.cend(), [&](const QList<WorkItem>& mine) {
        return mine.constData() == list.constData();
    });
    if (!kept)
        m_lists.append(list);
}

void WorkRows::append(const WorkRows& rows, qsizetype index) {
    for (const QList<WorkItem>& list : rows.m_lists)
        keep(list);
    m_rows.append(rows.m_rows.at(index));
}

void WorkRows::append(const WorkRows& rows) {
    for (const QList<WorkItem>& list : rows.m_lists)
        keep(list);
    m_rows.append(rows.m_rows);
}

void WorkRows::append(const QList<WorkItem>& list, qsizetype index) {
    keep(list);
    m_rows.append(&list.at(index));
}

QList<WorkItem> WorkRows::toList() const {
    QList<WorkItem> list;
    list.reserve(m_rows.size());
    for (const WorkItem* row : m_rows)
        list.append(*row);
    return list;
}

bool operator==(const WorkRows& a, const WorkRows& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace tallix
