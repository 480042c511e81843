#include "core/branches/LookEntry.h"

#include <QStringBuilder>

namespace tallix {

LookEntry LookEntry::item(SharedWorkItem item) {
    return LookEntry(std::move(item));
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
    const SharedWorkItem* row = std::get_if<SharedWorkItem>(&m_value);
    return row ? row->operator->() : nullptr;
}

QString LookEntry::itemID(const WorkItem& item) {
    return itemID(item.id);
}

QString LookEntry::itemID(const QString& rowID) {
    return u"item|" % rowID;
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

} // namespace tallix
