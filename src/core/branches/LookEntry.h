#pragma once
// One card of the Needs a look lane: a row, a leftover copy, a folder the scan was not
// allowed to read, or a repository git failed to read.
#include "core/branches/BranchesSnapshot.h"
#include "core/branches/LeftoverCopy.h"
#include "core/git/WorkItem.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tallix {

class LookEntry {
  public:
    enum class Kind { item, copy, notChecked, unreadable };

    static LookEntry item(const WorkItem& item);
    // The row at index of rows, without a copy of it.
    static LookEntry item(const QList<WorkItem>& rows, qsizetype index);
    static LookEntry copy(LeftoverCopy copy);
    static LookEntry notChecked(const QString& folder);
    static LookEntry unreadable(const RepositoryInfo& repository);

    Kind kind() const { return Kind(m_value.index()); }
    // The payload of the entry's case, or null for another case.
    const WorkItem* workItem() const;
    const LeftoverCopy* leftoverCopy() const { return std::get_if<LeftoverCopy>(&m_value); }
    const QString* folder() const { return std::get_if<QString>(&m_value); }
    const RepositoryInfo* repository() const { return std::get_if<RepositoryInfo>(&m_value); }

    // "item|", "copy|", "folder|" or "repository|" and the row id, repository id or path:
    // the card's identity in the lane.
    QString id() const;
    // The id of a row's entry, which its card keeps while the row still waits for its check.
    static QString itemID(const WorkItem& item);
    static QString itemID(const QString& rowID);
    // A row's place in the list it refers to; none for another case.
    std::optional<qsizetype> rowIndex() const;
    // A row's entry for the row at the same place of to; the same entry for another case.
    LookEntry movedTo(const QList<WorkItem>& to) const;
    // Adds the entry's rows, a row or a copy's items, without copying them.
    void appendRowsTo(WorkRows& rows) const;
    // A row's measured size, a copy's bytes; 0 for everything else.
    qint64 bytes() const;
    // The rows the entry stands for in the lane's count: a copy's items, else 1.
    qsizetype rowCount() const;

    friend bool operator==(const LookEntry&, const LookEntry&) = default;

  private:
    // One row of a snapshot's list, which the entry keeps alive.
    struct Row {
        QList<WorkItem> list;
        qsizetype index = 0;

        friend bool operator==(const Row& a, const Row& b) {
            const WorkItem& x = a.list.at(a.index);
            const WorkItem& y = b.list.at(b.index);
            return &x == &y || x == y;
        }
    };
    using Value = std::variant<Row, LeftoverCopy, QString, RepositoryInfo>;
    explicit LookEntry(Value value) : m_value(std::move(value)) {}
    Value m_value;
};

} // namespace tallix
