#include "core/branches/WorkRows.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>

namespace tallix {

namespace {

std::atomic<quint64> relaidRows = 0;

} // namespace

WorkRows::WorkRows(const QList<WorkItem>& rows) {
    for (const WorkItem& row : rows)
        append(SharedWorkItem(row));
}

WorkRows::WorkRows(const QList<SharedWorkItem>& rows) {
    // One chunk, the list itself: a relay that touches it lays it again in chunks.
    if (rows.isEmpty())
        return;
    m_chunks.append(rows);
    m_ends.append(rows.size());
}

WorkRows::WorkRows(const WorkRows& list, const QList<qsizetype>& indexes) {
    reserve(indexes.size());
    for (const qsizetype index : indexes)
        append(list.shared(index));
}

void WorkRows::append(const WorkRows& rows) {
    if (isEmpty()) {
        *this = rows;
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i)
        append(rows.shared(i));
}

void WorkRows::append(SharedWorkItem row) {
    if (m_chunks.isEmpty() || m_chunks.last().size() >= chunkRows) {
        Chunk chunk;
        chunk.reserve(chunkRows);
        chunk.append(std::move(row));
        m_chunks.append(std::move(chunk));
        m_ends.append(size() + 1);
        return;
    }
    m_chunks.last().append(std::move(row));
    ++m_ends.last();
}

qsizetype WorkRows::chunkOf(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < size());
    return std::upper_bound(m_ends.cbegin(), m_ends.cend(), index) - m_ends.cbegin();
}

void WorkRows::find(qsizetype index, const SharedWorkItem*& data, qsizetype& from, qsizetype& to) const {
    const qsizetype chunk = chunkOf(index);
    from = chunk == 0 ? 0 : m_ends.at(chunk - 1);
    to = m_ends.at(chunk);
    data = m_chunks.at(chunk).constData();
}

const SharedWorkItem& WorkRows::shared(qsizetype index) const {
    const qsizetype chunk = chunkOf(index);
    return m_chunks.at(chunk).at(index - (chunk == 0 ? 0 : m_ends.at(chunk - 1)));
}

void WorkRows::insert(qsizetype at, SharedWorkItem row) {
    if (at >= size()) {
        append(std::move(row));
        return;
    }
    const qsizetype chunk = chunkOf(at);
    m_chunks[chunk].insert(at - (chunk == 0 ? 0 : m_ends.at(chunk - 1)), std::move(row));
    for (qsizetype c = chunk; c < m_ends.size(); ++c)
        ++m_ends[c];
}

void WorkRows::replace(qsizetype at, SharedWorkItem row) {
    const qsizetype chunk = chunkOf(at);
    m_chunks[chunk].replace(at - (chunk == 0 ? 0 : m_ends.at(chunk - 1)), std::move(row));
}

void WorkRows::removeAt(qsizetype at) {
    const qsizetype chunk = chunkOf(at);
    m_chunks[chunk].removeAt(at - (chunk == 0 ? 0 : m_ends.at(chunk - 1)));
    for (qsizetype c = chunk; c < m_ends.size(); ++c)
        --m_ends[c];
    if (m_chunks.at(chunk).isEmpty()) {
        m_chunks.removeAt(chunk);
        m_ends.removeAt(chunk);
    }
}

WorkItem& WorkRows::edit(qsizetype at) {
    const qsizetype chunk = chunkOf(at);
    return m_chunks[chunk][at - (chunk == 0 ? 0 : m_ends.at(chunk - 1))].edit();
}

qsizetype WorkRows::indexOf(const WorkItem& row) const {
    qsizetype from = 0;
    for (const Chunk& chunk : m_chunks) {
        const auto found = std::find_if(chunk.cbegin(), chunk.cend(), [&](const SharedWorkItem& held) {
            return held.operator->() == &row;
        });
        if (found != chunk.cend())
            return from + (found - chunk.cbegin());
        from += chunk.size();
    }
    return -1;
}

bool WorkRows::relay(const std::vector<qsizetype>& leaving, std::vector<Arrival> arrivals,
                     std::vector<qsizetype>* places, Change* change) {
    if (leaving.empty() && arrivals.empty())
        return true;
    const qsizetype count = size();
    for (std::size_t i = 0; i < leaving.size(); ++i)
        if (leaving[i] < 0 || leaving[i] >= count || (i > 0 && leaving[i] <= leaving[i - 1]))
            return false;
    for (std::size_t i = 0; i < arrivals.size(); ++i)
        if (arrivals[i].at < 0 || arrivals[i].at > count || (i > 0 && arrivals[i].at < arrivals[i - 1].at))
            return false;

    QList<Chunk> chunks;
    QList<qsizetype> ends;
    chunks.reserve(m_chunks.size() + qsizetype(arrivals.size()) / chunkRows + 1);
    ends.reserve(chunks.capacity());
    std::vector<qsizetype> at;
    if (places)
        at.reserve(std::size_t(count + qsizetype(arrivals.size()) - qsizetype(leaving.size())));
    Change moved;
    if (change)
        moved.gone = leaving;
    // Rows made again one by one gather here, and are laid as a chunk before a chunk that stays
    // (at least half a chunk's worth; less takes that chunk in) or at two chunks' worth. Never
    // laid at a fixed count within a chunk that stays, or one row more would move every chunk
    // after it.
    Chunk pending;
    qsizetype laid = 0; // rows in chunks so far
    quint64 relaid = 0;
    const auto lay = [&] {
        laid += pending.size();
        chunks.append(std::move(pending));
        ends.append(laid);
        pending = Chunk();
    };
    const auto take = [&](SharedWorkItem row, qsizetype place) {
        if (pending.isEmpty())
            pending.reserve(chunkRows);
        pending.append(std::move(row));
        ++relaid;
        if (places)
            at.push_back(place);
        if (pending.size() >= 2 * chunkRows)
            lay();
    };
    std::size_t nextGone = 0;
    std::size_t nextCome = 0;
    qsizetype from = 0;
    for (qsizetype c = 0; c < m_chunks.size(); ++c) {
        const Chunk& chunk = m_chunks.at(c);
        const qsizetype to = m_ends.at(c);
        const bool last = c + 1 == m_chunks.size();
        const bool touched = (nextGone < leaving.size() && leaving[nextGone] < to) ||
                             (nextCome < arrivals.size() && (arrivals[nextCome].at < to || last));
        // A chunk nothing changes in stays shared.
        if (!touched && pending.size() * 2 >= chunkRows)
            lay();
        if (!touched && pending.isEmpty()) {
            laid += chunk.size();
            chunks.append(chunk);
            ends.append(laid);
            if (places)
                at.insert(at.end(), places->begin() + from, places->begin() + to);
            from = to;
            continue;
        }
        for (qsizetype i = from; i <= to; ++i) {
            for (; nextCome < arrivals.size() && arrivals[nextCome].at == i && (i < to || last); ++nextCome) {
                if (change)
                    moved.came.push_back(laid + pending.size());
                take(std::move(arrivals[nextCome].row), arrivals[nextCome].place);
            }
            if (i == to)
                break;
            if (nextGone < leaving.size() && leaving[nextGone] == i) {
                ++nextGone;
                continue;
            }
            take(chunk.at(i - from), places ? (*places)[std::size_t(i)] : -1);
        }
        from = to;
    }
    // Arrivals into an empty list.
    for (; nextCome < arrivals.size(); ++nextCome) {
        if (change)
            moved.came.push_back(laid + pending.size());
        take(std::move(arrivals[nextCome].row), arrivals[nextCome].place);
    }
    if (!pending.isEmpty())
        lay();
    relaidRows.fetch_add(relaid, std::memory_order_relaxed);
    m_chunks = std::move(chunks);
    m_ends = std::move(ends);
    if (places)
        *places = std::move(at);
    if (change)
        *change = std::move(moved);
    return true;
}

WorkRows::Sharing::Sharing(const WorkRows& like) : m_like(like.m_chunks) {
    m_starts.reserve(m_like.size());
    for (qsizetype c = 0; c < m_like.size(); ++c)
        m_starts.insert(m_like.at(c).first().operator->(), c);
}

void WorkRows::Sharing::lay() {
    if (m_pending.isEmpty())
        return;
    m_made.m_chunks.append(std::move(m_pending));
    m_made.m_ends.append(m_made.size() + m_made.m_chunks.last().size());
    m_pending = Chunk();
}

void WorkRows::Sharing::unmatch() {
    if (m_chunk < 0)
        return;
    const Chunk& chunk = m_like.at(m_chunk);
    for (qsizetype i = 0; i < m_matched; ++i)
        m_pending.append(chunk.at(i));
    relaidRows.fetch_add(quint64(m_matched), std::memory_order_relaxed);
    m_chunk = -1;
    m_matched = 0;
}

void WorkRows::Sharing::append(const SharedWorkItem& row) {
    if (m_chunk >= 0 && !m_like.at(m_chunk).at(m_matched).isSameRow(row))
        unmatch();
    if (m_chunk < 0) {
        const auto start = m_starts.constFind(row.operator->());
        if (start == m_starts.cend()) {
            m_pending.append(row);
            relaidRows.fetch_add(1, std::memory_order_relaxed);
            if (m_pending.size() >= 2 * chunkRows)
                lay();
            return;
        }
        m_chunk = *start;
        m_matched = 0;
    }
    const Chunk& chunk = m_like.at(m_chunk);
    if (++m_matched < chunk.size())
        return;
    // The whole chunk came again. Rows made anew before it lie in a chunk of their own from half
    // a chunk on, else they take it in.
    if (!m_pending.isEmpty() && m_pending.size() * 2 < chunkRows) {
        unmatch();
        if (m_pending.size() >= 2 * chunkRows)
            lay();
        return;
    }
    lay();
    m_made.m_chunks.append(chunk);
    m_made.m_ends.append(m_made.size() + chunk.size());
    m_chunk = -1;
    m_matched = 0;
}

WorkRows WorkRows::Sharing::take() {
    unmatch();
    lay();
    return std::move(m_made);
}

QList<WorkItem> WorkRows::toList() const {
    QList<WorkItem> list;
    list.reserve(size());
    for (const Chunk& chunk : m_chunks)
        for (const SharedWorkItem& row : chunk)
            list.append(*row);
    return list;
}

quint64 WorkRows::rowsRelaid() {
    return relaidRows.load(std::memory_order_relaxed);
}

bool operator==(const WorkRows& a, const WorkRows& b) {
    if (a.isSharedWith(b))
        return true;
    if (a.size() != b.size())
        return false;
    qsizetype ca = 0, cb = 0; // chunks
    qsizetype ia = 0, ib = 0; // rows within them
    while (ca < a.m_chunks.size()) {
        const WorkRows::Chunk& x = a.m_chunks.at(ca);
        const WorkRows::Chunk& y = b.m_chunks.at(cb);
        if (ia == 0 && ib == 0 && x.isSharedWith(y)) {
            ++ca;
            ++cb;
            continue;
        }
        if (!(x.at(ia) == y.at(ib)))
            return false;
        if (++ia == x.size()) {
            ++ca;
            ia = 0;
        }
        if (++ib == y.size()) {
            ++cb;
            ib = 0;
        }
    }
    return true;
}

} // namespace tallix
