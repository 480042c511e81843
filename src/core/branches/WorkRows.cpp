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

void WorkRows::insert(qsizetype at, const QList<WorkItem>& list, qsizetype index) {
    keep(list);
    m_rows.insert(at, &list.at(index));
}

qsizetype WorkRows::indexOf(const WorkItem& row) const {
    return m_rows.indexOf(&row);
}

std::optional<WorkRows> WorkRows::movedTo(const QList<WorkItem>& from, const QList<WorkItem>& to) const {
    if (from.size() != to.size())
        return std::nullopt;
    const WorkItem* begin = from.constData();
    const WorkItem* end = begin + from.size();
    WorkRows moved;
    moved.m_rows.reserve(m_rows.size());
    for (const WorkItem* row : m_rows) {
        if (row < begin || row >= end)
            return std::nullopt;
        moved.m_rows.append(to.constData() + (row - begin));
    }
    moved.m_lists.append(to);
    return moved;
}

QList<WorkItem> WorkRows::toList() const {
    QList<WorkItem> list;
    list.reserve(m_rows.size());
    for (const WorkItem* row : m_rows)
        list.append(*row);
    return list;
}

bool operator==(const WorkRows& a, const WorkRows& b) {
    // Rows of one list are mostly the very same rows.
    return std::equal(a.m_rows.cbegin(), a.m_rows.cend(), b.m_rows.cbegin(), b.m_rows.cend(),
                      [](const WorkItem* x, const WorkItem* y) { return x == y || *x == *y; });
}

} // namespace tallix
