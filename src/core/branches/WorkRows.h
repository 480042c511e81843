#pragma once
// A list of rows that refers to the rows of snapshots instead of copying them. A board of
// ten thousand rows is rebuilt on every change of the page; copying a row touches every
// one of its texts, so the lanes hold pointers into the snapshot's own list, which stays
// alive (and unchanged: Qt's lists copy on write) as long as a WorkRows refers to it.
// Reads like a const QList<WorkItem>.
#include "core/git/WorkItem.h"

#include <QList>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <optional>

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
        pointer operator->() const { return *m_at; }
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
        explicit const_iterator(const WorkItem* const* at) : m_at(at) {}
        const WorkItem* const* m_at = nullptr;
    };
    using iterator = const_iterator;
    using value_type = WorkItem;
    using size_type = qsizetype;

    WorkRows() = default;
    // Every row of the list, in its order. Takes no copy of any row.
    WorkRows(QList<WorkItem> rows);
    WorkRows(std::initializer_list<WorkItem> rows) : WorkRows(QList<WorkItem>(rows)) {}
    // The rows of list at indexes, in that order.
    WorkRows(const QList<WorkItem>& list, const QList<qsizetype>& indexes);

    // Adds the row at index of rows, which must live in a list that rows keeps.
    void append(const WorkRows& rows, qsizetype index);
    void append(const WorkRows& rows);
    // Adds the row at index of list, keeping the list.
    void append(const QList<WorkItem>& list, qsizetype index);
    void reserve(qsizetype size) { m_rows.reserve(size); }
    // Puts the row at index of list, keeping the list, before the row at at.
    void insert(qsizetype at, const QList<WorkItem>& list, qsizetype index);
    void removeAt(qsizetype at) { m_rows.removeAt(at); }
    // Where this very row stands (not an equal one), or -1.
    qsizetype indexOf(const WorkItem& row) const;
    // The first place whose row is not less than row by less(a, b), the rows standing in that order.
    template <class Less> qsizetype lowerBound(const WorkItem& row, Less less) const {
        return std::lower_bound(m_rows.cbegin(), m_rows.cend(), &row,
                                [&](const WorkItem* a, const WorkItem* b) { return less(*a, *b); }) -
               m_rows.cbegin();
    }
    // The same rows where each stands in to at its place in from, for a list that changed
    // without moving its rows; none when a row lives in another list.
    std::optional<WorkRows> movedTo(const QList<WorkItem>& from, const QList<WorkItem>& to) const;

    qsizetype size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    const WorkItem& at(qsizetype index) const { return *m_rows.at(index); }
    const WorkItem& operator[](qsizetype index) const { return *m_rows.at(index); }
    const WorkItem& first() const { return *m_rows.first(); }
    const WorkItem& last() const { return *m_rows.last(); }
    const_iterator begin() const { return const_iterator(m_rows.constData()); }
    const_iterator end() const { return const_iterator(m_rows.constData() + m_rows.size()); }

    // Copies of the rows, for what needs a list of its own.
    QList<WorkItem> toList() const;

    // Row by row.
    friend bool operator==(const WorkRows& a, const WorkRows& b);

  private:
    void keep(const QList<WorkItem>& list);

    QList<const WorkItem*> m_rows;
    // The lists the rows live in, held only to keep them; never changed, so never detached.
    QList<QList<WorkItem>> m_lists;
};

} // namespace tallix
