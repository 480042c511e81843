#include "core/branches/LookEntry.h"

namespace tallix {

QString LookEntry::id() const {
    switch (kind()) {
    case Kind::item:
        return QStringLiteral("item|") + workItem()->id;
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
