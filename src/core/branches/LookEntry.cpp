#include "core/branches/LookEntry.h"

namespace tallix {

LookEntry LookEntry::item(const WorkItem& item) {
    return LookEntry::item(QList<WorkItem>{item}, 0);
}

LookEntry LookEntry::item(const QList<WorkItem>& rows, qsizetype index) {
    Q_ASSERT(index >= 0 && index < rows.size());
    return LookEntry(Row{rows, index});
}

LookEntry LookEntry::copy(LeftoverCopy copy) {
    return LookEntry(std::move(copy));
}

LookEntry LookEntry::notChecked(const QString& folder) {
    return LookEntry(folder);
}

LookEntry LookEntry::unreadable(const RepositoryInfo& repository) {
    return LookEntry(repository);
}

const WorkItem* LookEntry::workItem() const {
    const Row* row = std::get_if<Row>(&m_value);
    return row ? &row->list.at(row->index) : nullptr;
}

void LookEntry::appendRowsTo(WorkRows& rows) const {
    if (const Row* row = std::get_if<Row>(&m_value))
        rows.append(row->list, row->index);
    else if (const LeftoverCopy* copy = leftoverCopy())
        rows.append(copy->items);
}

QString LookEntry::itemID(const WorkItem& item) {
    return itemID(item.id);
}

QString LookEntry::itemID(const QString& rowID) {
    return QStringLiteral("item|") + rowID;
}

QString LookEntry::id() const {
    switch (kind()) {
    case Kind::item:
        return itemID(*workItem());
    case Kind::copy:
        return QStringLiteral("copy|") + leftoverCopy()->repository.id;
    case Kind::notChecked:
        return QStringLiteral("folder|") + *folder();
    case Kind::unreadable:
        return QStringLiteral("repository|") + repository()->id;
    }
    return {};
}

qint64 LookEntry::bytes() const {
    if (const WorkItem* row = workItem())
        return row->size ? row->size->totalBytes : 0;
    if (const LeftoverCopy* copy = leftoverCopy())
        return copy->bytes();
    return 0;
}

qsizetype LookEntry::rowCount() const {
    if (const LeftoverCopy* copy = leftoverCopy())
        return copy->items.size();
    return 1;
}

std::optional<qsizetype> LookEntry::rowIndex() const {
    if (const Row* row = std::get_if<Row>(&m_value))
        return row->index;
    return std::nullopt;
}

LookEntry LookEntry::movedTo(const QList<WorkItem>& to) const {
    if (const Row* row = std::get_if<Row>(&m_value))
        return LookEntry(Row{to, row->index});
    return *this;
}

} // namespace tallix
