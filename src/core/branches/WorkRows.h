#pragma once
// A list of rows that shares them instead of copying them: a snapshot's rows, a lane, a group.
// A board of tens of thousands of rows is placed again on every change of the page; copying a
// row touches every one of its texts, so a list holds each row as a SharedWorkItem, which stays
// alive (and unchanged) as long as a list holds it, whatever becomes of the list it came from.
// The rows stand in shared chunks of a few hundred: a copy of the list shares them all, and a
// change copies only the chunks it touches, so a list made again for a few changed rows costs
// those rows' chunks, not every row (each held row copied is a count kept far apart in memory).
// Reads like a const QList<WorkItem>.
#include "core/branches/SharedWorkItem.h"
#include "core/git/WorkItem.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace tallix {

class WorkRows {
    using Chunk = QList<SharedWorkItem>;

  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = WorkItem;
        using difference_type = qsizetype;
        using pointer = const WorkItem*;
        using reference = const WorkItem&;

        const_iterator() = default;
        reference operator*() const { return *held(); }
        pointer operator->() const { return held().operator->(); }
        reference operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++m_at;
            return was;
        }
        const_iterator& operator--() {
            --m_at;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator was = *this;
            --m_at;
            return was;
        }
        const_iterator& operator+=(difference_type n) {
            m_at += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            m_at -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.m_at - b.m_at;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.m_at <=> b.m_at;
        }

      private:
        friend class WorkRows;
        const_iterator(const WorkRows* list, qsizetype at) : m_list(list), m_at(at) {}
        const SharedWorkItem& held() const {
            if (m_at < m_from || m_at >= m_to)
                m_list->find(m_at, m_data, m_from, m_to);
            return m_data[m_at - m_from];
        }
        const WorkRows* m_list = nullptr;
        qsizetype m_at = 0;
        // The chunk last read: its rows [m_from, m_to) of the list start at m_data.
        mutable const SharedWorkItem* m_data = nullptr;
        mutable qsizetype m_from = 0;
        mutable qsizetype m_to = 0;
    };
    using iterator = const_iterator;
    using value_type = WorkItem;
    using size_type = qsizetype;

    // Rows a chunk holds when a list is made row by row; one made again for a change holds from
    // half as many to twice as many.
    static constexpr qsizetype chunkRows = 256;

    WorkRows() = default;
    // Each row of the list as a row of its own, in its order.
    WorkRows(const QList<WorkItem>& rows);
    WorkRows(std::initializer_list<WorkItem> rows) : WorkRows(QList<WorkItem>(rows)) {}
    // The rows of the list, sharing it.
    WorkRows(const QList<SharedWorkItem>& rows);
    // The rows of list at indexes, in that order.
    WorkRows(const WorkRows& list, const QList<qsizetype>& indexes);

    void append(const WorkRows& rows, qsizetype index) { append(rows.shared(index)); }
    void append(const WorkRows& rows);
    void append(SharedWorkItem row);
    void append(const WorkItem& row) { append(SharedWorkItem(row)); }
    void reserve(qsizetype size) { m_chunks.reserve(size / chunkRows + 1); }
    // Puts the row before the row at at.
    void insert(qsizetype at, SharedWorkItem row);
    void replace(qsizetype at, SharedWorkItem row);
    void removeAt(qsizetype at);
    template <class Predicate> qsizetype removeIf(Predicate predicate) {
        WorkRows kept;
        for (qsizetype i = 0; i < size(); ++i)
            if (!predicate(at(i)))
                kept.append(shared(i));
        const qsizetype removed = size() - kept.size();
        if (removed > 0)
            *this = std::move(kept);
        return removed;
    }
    // The row at at to change, a row of this list's own from then on (SharedWorkItem::edit).
    WorkItem& edit(qsizetype at);
    // Where this very row stands (not an equal one), or -1.
    qsizetype indexOf(const WorkItem& row) const;
    // The first place whose row is not less than row by less(a, b), the rows standing in that order.
    template <class Less> qsizetype lowerBound(const WorkItem& row, Less less) const {
        return std::lower_bound(begin(), end(), row, less) - begin();
    }

    qsizetype size() const { return m_ends.isEmpty() ? 0 : m_ends.last(); }
    bool isEmpty() const { return m_ends.isEmpty(); }
    const WorkItem& at(qsizetype index) const { return *shared(index); }
    const WorkItem& operator[](qsizetype index) const { return *shared(index); }
    const WorkItem& first() const { return *m_chunks.first().first(); }
    const WorkItem& last() const { return *m_chunks.last().last(); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    // The row at index as held, to hold it elsewhere too.
    const SharedWorkItem& shared(qsizetype index) const;

    // A row that comes into the list before the row at `at` (at size(), at the end); place goes
    // with it into a list of places kept beside the rows.
    struct Arrival {
        qsizetype at = 0;
        SharedWorkItem row;
        qsizetype place = -1;
    };
    // Where rows left, by their places in the list before, and where rows came, by their places
    // in the list after; each ascending.
    struct Change {
        std::vector<qsizetype> gone;
        std::vector<qsizetype> came;

        friend bool operator==(const Change&, const Change&) = default;
    };
    // The list again without the rows at the places leaving (ascending, each in the list), with
    // each arrival before the row at its place; arrivals come in the list's order, which their
    // places follow. Only the chunks holding a row that leaves or a place a row comes to are
    // made again. places, when given, is kept beside the rows, and change, when given, gets what
    // moved. False, and the list as it was, when a place is outside the list or out of order.
    bool relay(const std::vector<qsizetype>& leaving, std::vector<Arrival> arrivals,
               std::vector<qsizetype>* places = nullptr, Change* change = nullptr);

    // Makes a list row by row sharing each chunk of like whose rows come again whole, the very
    // rows in the same order: a list published again after a few rows changed holds only those
    // rows' chunks anew, and a list compared with it skips the chunks both share.
    class Sharing;

    // Calls each(i) for every place i where the rows of this list and of other, as long, may
    // differ: every place but those of chunks both share.
    template <class Each> void forEachUnshared(const WorkRows& other, Each each) const {
        qsizetype at = 0;
        qsizetype mine = 0;
        qsizetype theirs = 0;
        while (at < size() && at < other.size()) {
            const qsizetype end = std::min(m_ends.at(mine), other.m_ends.at(theirs));
            const bool shared = (mine == 0 ? 0 : m_ends.at(mine - 1)) == at &&
                                (theirs == 0 ? 0 : other.m_ends.at(theirs - 1)) == at &&
                                m_chunks.at(mine).isSharedWith(other.m_chunks.at(theirs));
            if (!shared)
                for (qsizetype i = at; i < end; ++i)
                    each(i);
            at = end;
            if (m_ends.at(mine) == at)
                ++mine;
            if (other.m_ends.at(theirs) == at)
                ++theirs;
        }
    }

    // Copies of the rows, for what needs a list of its own.
    QList<WorkItem> toList() const;

    // Whether both are one list, not copied since: then they hold the same rows.
    bool isSharedWith(const WorkRows& other) const { return m_chunks.isSharedWith(other.m_chunks); }

    // How many rows the lists of this process held again for a change, one by one (a chunk
    // kept whole counts none): what a relay and a list's making cost.
    static quint64 rowsRelaid();

    // Row by row, the same rows at once; chunks both share are not read.
    friend bool operator==(const WorkRows& a, const WorkRows& b);

  private:
    // The chunk holding index: its rows [from, to) of the list start at data.
    void find(qsizetype index, const SharedWorkItem*& data, qsizetype& from, qsizetype& to) const;
    qsizetype chunkOf(qsizetype index) const;

    QList<Chunk> m_chunks;   // none empty
    QList<qsizetype> m_ends; // past each chunk's last row, in the list
};

class WorkRows::Sharing {
  public:
    explicit Sharing(const WorkRows& like);
    void append(const SharedWorkItem& row);
    WorkRows take();

  private:
    void lay(); // the pending rows as a chunk
    void unmatch();
    WorkRows m_made;
    QList<Chunk> m_like;
    QHash<const WorkItem*, qsizetype> m_starts; // the first row of each chunk of like
    qsizetype m_chunk = -1;                     // the chunk of like being matched
    qsizetype m_matched = 0;                    // its rows matched so far
    Chunk m_pending;
};

} // namespace tallix
