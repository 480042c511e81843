#include "core/branches/SharedWorkItem.h"

#include <atomic>

namespace tallix {

namespace {

std::atomic<quint64> copiedRows{0};

const std::shared_ptr<WorkItem>& emptyRow() {
    static const std::shared_ptr<WorkItem> empty = std::make_shared<WorkItem>();
    return empty;
}

} // namespace

SharedWorkItem::SharedWorkItem() : m_row(emptyRow()) {}

WorkItem& SharedWorkItem::edit() {
    // Rows are handed around on the main thread: a count of one can't grow meanwhile.
    if (m_row.use_count() != 1) {
        m_row = std::make_shared<WorkItem>(*m_row);
        copiedRows.fetch_add(1, std::memory_order_relaxed);
    }
    return *m_row;
}

quint64 SharedWorkItem::rowsCopied() {
    return copiedRows.load(std::memory_order_relaxed);
}

} // namespace tallix
