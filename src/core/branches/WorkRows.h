#pragma once
// A list of rows that shares them instead of copying them: a snapshot's rows, a lane, a group.
// A board of tens of thousands of rows is placed again on every change of the page; copying a
// row touches every one of its texts, so a list holds each row as a SharedWorkItem, which stays
// alive (and unchanged) as long as a list holds it, whatever becomes of the list it came from.
// Reads like a const QList<WorkItem>.
#include "core/branches/SharedWorkItem.h"
#include "core/git/WorkItem.h"

#include <QList>
#include <QSet>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace tallix {

class WorkRows {
  public:
    class const_iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = WorkItem;
        using difference_type = qsizetype;
        using pointer = const WorkItem*;
        using reference = const WorkItem&;

        const_iterator() = default;
        reference operator*() const { return **m_at; }
        pointer operator->() const { return m_at->operator->(); }
        reference operator[](difference_type n) const { return *m_at[n]; }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) { return const_iterator(m_at++); }
        const_iterator& operator--() {
            --m_at;
            return *this;
        }
        const_iterator operator--(int) { return const_iterator(m_at--); }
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
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.m_at - b.m_at; }
        friend auto operator<=>(const const_iterator&, const const_iterator&) = default;

      private:
        friend class WorkRows;
        explicit const_iterator(const SharedWorkItem* at) : m_at(at) {}
        const SharedWorkItem* m_at = nullptr;
    };
    using iterator = const_iterator;
    using value_type = WorkItem;
    using size_type = qsizetype;

    WorkRows() = default;
    // Each row of the list as a row of its own, in its order.
    WorkRows(const QList<WorkItem>& rows);
    WorkRows(std::initializer_list<WorkItem> rows) : WorkRows(QList<WorkItem>(rows)) {}
    WorkRows(QList<SharedWorkItem> rows) : m_rows(std::move(rows)) {}
    // The rows of list at indexes, in that order.
    WorkRows(const WorkRows& list, const QList<qsizetype>& indexes);

    void append(const WorkRows& rows, qsizetype index) { m_rows.append(rows.m_rows.at(index)); }
    void append(const WorkRows& rows) { m_rows.append(rows.m_rows); }
    void append(SharedWorkItem row) { m_rows.append(std::move(row)); }
    void append(const WorkItem& row) { m_rows.append(SharedWorkItem(row)); }
    void reserve(qsizetype size) { m_rows.reserve(size); }
    // Puts the row before the row at at.
    void insert(qsizetype at, SharedWorkItem row) { m_rows.insert(at, std::move(row)); }
    void replace(qsizetype at, SharedWorkItem row) { m_rows.replace(at, std::move(row)); }
    void removeAt(qsizetype at) { m_rows.removeAt(at); }
    template <class Predicate> qsizetype removeIf(Predicate predicate) {
        return m_rows.removeIf([&](const SharedWorkItem& row) { return predicate(*row); });
    }
    // The row at at to change, a row of this list's own from then on (SharedWorkItem::edit).
    WorkItem& edit(qsizetype at) { return m_rows[at].edit(); }
    // Where this very row stands (not an equal one), or -1.
    qsizetype indexOf(const WorkItem& row) const;
    // The first place whose row is not less than row by less(a, b), the rows standing in that order.
    template <class Less> qsizetype lowerBound(const WorkItem& row, Less less) const {
        return std::lower_bound(begin(), end(), row, less) - begin();
    }

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const WorkItem& at(qsizetype index) const { return *m_rows.at(index); }
    const WorkItem& operator[](qsizetype index) const { return *m_rows.at(index); }
    const WorkItem& first() const { return *m_rows.first(); }
    const WorkItem& last() const { return *m_rows.last(); }
    const_iterator begin() const { return const_iterator(m_rows.constData()); }
    const_iterator end() const { return const_iterator(m_rows.constData() + m_rows.size()); }
    // The row at index as held, to hold it elsewhere too.
    const SharedWorkItem& shared(qsizetype index) const { return m_rows.at(index); }
    const QList<SharedWorkItem>& sharedRows() const { return m_rows; }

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
    // The list again in one pass: without the rows of leaving (each must be there), with each
    // arrival before the row at its place; arrivals come in the list's order, which their places
    // follow. places, when given, is kept beside the rows, and change, when given, gets what
    // moved. False, and the list as it was, when a leaving row is not in the list.
    bool relay(const QSet<const WorkItem*>& leaving, std::vector<Arrival> arrivals,
               std::vector<qsizetype>* places = nullptr, Change* change = nullptr);

    // Copies of the rows, for what needs a list of its own.
    QList<WorkItem> toList() const;

    // Whether both are one list, not copied since: then they hold the same rows.
    bool isSharedWith(const WorkRows& other) const { return m_rows.isSharedWith(other.m_rows); }

    // Row by row, the same rows at once.
    friend bool operator==(const WorkRows& a, const WorkRows& b);

  private:
    QList<SharedWorkItem> m_rows;
};

} // namespace tallix
