#pragma once
// One card of the Needs a look lane: a row, a leftover copy, a folder the scan was not
// allowed to read, or a repository git failed to read.
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/LeftoverCopy.h"
#include "core/branches/SharedWorkItem.h"
#include "core/git/WorkItem.h"

#include <QList>
#include <QString>

#include <variant>

namespace tallix {

class LookEntry {
  public:
    enum class Kind { item, copy, notChecked, unreadable };

    // The row, shared: not copied.
    static LookEntry item(SharedWorkItem item);
    static LookEntry item(const WorkItem& item) { return LookEntry::item(SharedWorkItem(item)); }
    static LookEntry copy(LeftoverCopy copy);
    static LookEntry notChecked(const QString& folder);
    static LookEntry unreadable(const RepositoryInfo& repository);

    Kind kind() const { return Kind(m_value.index()); }
    // The payload of the entry's case, or null for another case.
    const WorkItem* workItem() const;
    // A row's entry's row as held, to hold it elsewhere too.
    const SharedWorkItem* sharedItem() const { return std::get_if<SharedWorkItem>(&m_value); }
    const LeftoverCopy* leftoverCopy() const { return std::get_if<LeftoverCopy>(&m_value); }
    const QString* folder() const { return std::get_if<QString>(&m_value); }
    const RepositoryInfo* repository() const { return std::get_if<RepositoryInfo>(&m_value); }

    // "item|", "copy|", "folder|" or "repository|" and the row id, repository id or path:
    // the card's identity in the lane.
    QString id() const;
    // The id of a row's entry, which its card keeps while the row still waits for its check.
    static QString itemID(const WorkItem& item);
    static QString itemID(const QString& rowID);
    // Calls each with the entry's rows, a row or a copy's items, as they are shared.
    template <class Each> void forEachRow(Each each) const {
        if (const SharedWorkItem* row = sharedItem())
            each(*row);
        else if (const LeftoverCopy* copy = leftoverCopy())
            for (qsizetype i = 0; i < copy->items.size(); ++i)
                each(copy->items.shared(i));
    }
    // A row's measured size, a copy's bytes; 0 for everything else.
    qint64 bytes() const;
    // The rows the entry stands for in the lane's count: a copy's items, else 1.
    qsizetype rowCount() const;

    friend bool operator==(const LookEntry&, const LookEntry&) = default;

  private:
    using Value = std::variant<SharedWorkItem, LeftoverCopy, QString, RepositoryInfo>;
    explicit LookEntry(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

} // namespace tallix

// Its cases hold no pointer to themselves: a lane moves its entries as bytes.
Q_DECLARE_TYPEINFO(tallix::LookEntry, Q_RELOCATABLE_TYPE);
