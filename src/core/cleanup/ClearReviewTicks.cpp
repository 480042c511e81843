#include "core/cleanup/ClearReviewTicks.h"

namespace tallix {

namespace {

qint64 measured(const WorkItem& item) {
    return item.size ? item.size->totalBytes : 0;
}

} // namespace

bool ClearReviewTicks::Start::ticks(const WorkItem& item, ClearGroup group) const {
    if (named)
        return named->chosen.contains(item.id);
    return only ? group == *only : group != ClearGroup::recent;
}

ClearReviewTicks::ClearReviewTicks(const WorkRows& rows, const Start& start, const QDateTime& now)
    : m_rows(rows) {
    const qint64 nowMSecs = now.toMSecsSinceEpoch();
    m_places.reserve(size_t(rows.size()));
    for (const WorkItem& item : rows) {
        const ClearGroup group = clearGroup(item, nowMSecs);
        Group& counted = m_groups[index(group)];
        ++counted.rows;
        const qint64 bytes = measured(item);
        // Only what a folder holds counts toward its group: a negative size is none.
        if (bytes > 0)
            counted.total.add(bytes);
        const bool ticked = start.ticks(item, group);
        if (ticked) {
            ++counted.ticked;
            ++m_tickedRows;
            m_tickedBytes.add(bytes);
        }
        m_places.push_back(quint8(group) | (ticked ? tickedBit : 0));
    }
}

QList<ClearGroup> ClearReviewTicks::groups() const {
    QList<ClearGroup> groups;
    for (const ClearGroup group : allClearGroups)
        if (count(group) > 0)
            groups.append(group);
    return groups;
}

std::vector<qsizetype> ClearReviewTicks::places(ClearGroup group) const {
    std::vector<qsizetype> places;
    places.reserve(size_t(count(group)));
    for (size_t place = 0; place < m_places.size(); ++place)
        if (groupAt(qsizetype(place)) == group)
            places.push_back(qsizetype(place));
    return places;
}

std::optional<bool> ClearReviewTicks::state(ClearGroup group) const {
    const Group& counted = m_groups[index(group)];
    if (counted.ticked == 0)
        return false;
    if (counted.ticked == counted.rows)
        return true;
    return std::nullopt;
}

void ClearReviewTicks::set(qsizetype place, bool ticked) {
    if (isTicked(place) == ticked)
        return;
    quint8& flags = m_places[size_t(place)];
    flags = ticked ? quint8(flags | tickedBit) : quint8(flags & ~tickedBit);
    Group& counted = m_groups[index(groupAt(place))];
    const qint64 bytes = measured(m_rows.at(place));
    if (ticked) {
        ++counted.ticked;
        ++m_tickedRows;
        m_tickedBytes.add(bytes);
    } else {
        --counted.ticked;
        --m_tickedRows;
        m_tickedBytes.remove(bytes);
    }
}

void ClearReviewTicks::setGroup(ClearGroup group, bool ticked) {
    if (m_groups[index(group)].ticked == (ticked ? count(group) : 0))
        return;
    for (size_t place = 0; place < m_places.size(); ++place)
        if (groupAt(qsizetype(place)) == group)
            set(qsizetype(place), ticked);
}

WorkRows ClearReviewTicks::ticked() const {
    WorkRows ticked;
    ticked.reserve(m_tickedRows);
    for (size_t place = 0; place < m_places.size(); ++place)
        if (isTicked(qsizetype(place)))
            ticked.append(m_rows, qsizetype(place));
    return ticked;
}

} // namespace tallix
