#pragma once
// One card of the Needs a look lane: a row, a leftover copy, a folder the scan was not
// allowed to read, or a repository git failed to read.
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/LeftoverCopy.h"
#include "core/git/WorkItem.h"

#include <QString>

#include <variant>

namespace tallix {

class LookEntry {
  public:
    enum class Kind { item, copy, notChecked, unreadable };

    static LookEntry item(WorkItem item) { return LookEntry(std::move(item)); }
    static LookEntry copy(LeftoverCopy copy) { return LookEntry(std::move(copy)); }
    static LookEntry notChecked(QString folder) { return LookEntry(std::move(folder)); }
    static LookEntry unreadable(RepositoryInfo repository) { return LookEntry(std::move(repository)); }

    Kind kind() const { return Kind(m_value.index()); }
    // The payload of the entry's case, or null for another case.
    const WorkItem* workItem() const { return std::get_if<WorkItem>(&m_value); }
    const LeftoverCopy* leftoverCopy() const { return std::get_if<LeftoverCopy>(&m_value); }
    const QString* folder() const { return std::get_if<QString>(&m_value); }
    const RepositoryInfo* repository() const { return std::get_if<RepositoryInfo>(&m_value); }

    // "item|", "copy|", "folder|" or "repository|" and the row id, repository id or path:
    // the card's identity in the lane.
    QString id() const;
    // A row's measured size, a copy's bytes; 0 for everything else.
    qint64 bytes() const;
    // The rows the entry stands for in the lane's count: a copy's items, else 1.
    qsizetype rowCount() const;

    friend bool operator==(const LookEntry&, const LookEntry&) = default;

  private:
    using Value = std::variant<WorkItem, LeftoverCopy, QString, RepositoryInfo>;
    explicit LookEntry(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

} // namespace tallix
