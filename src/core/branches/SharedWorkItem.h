#pragma once
// One row, held once by everyone who has it: the scanner's rows, every snapshot it publishes,
// the store's and the page's lanes. A copy shares the row (a pointer and a count), so a
// publication of thousands of rows copies none; a change goes through edit, which first gives
// the one who changes a row a copy of its own while anyone else still holds it, so nobody sees
// a row change under it. Two holders hold the same row until one of them changes it: whether
// two are the very same row tells at once that nothing in it changed.
#include "core/git/WorkItem.h"

#include <QtGlobal>

#include <memory>

namespace tallix {

class SharedWorkItem {
  public:
    // An empty row (shared by every default one).
    SharedWorkItem();
    SharedWorkItem(WorkItem item) : m_row(std::make_shared<WorkItem>(std::move(item))) {}

    const WorkItem& operator*() const { return *m_row; }
    const WorkItem* operator->() const { return m_row.get(); }
    const WorkItem& get() const { return *m_row; }

    // The row to change: this one where nobody else holds it, else a copy made for this holder.
    WorkItem& edit();

    // Whether both hold the very same row (not only an equal one).
    bool isSameRow(const SharedWorkItem& other) const { return m_row == other.m_row; }
    // By value, the same row at once.
    friend bool operator==(const SharedWorkItem& a, const SharedWorkItem& b) {
        return a.m_row == b.m_row || *a.m_row == *b.m_row;
    }

    // How many rows edit copied since the process began.
    static quint64 rowsCopied();

  private:
    std::shared_ptr<WorkItem> m_row;
};

} // namespace tallix

// A shared_ptr holds no pointer to itself: lists move their rows' handles as bytes.
Q_DECLARE_TYPEINFO(tallix::SharedWorkItem, Q_RELOCATABLE_TYPE);
