#pragma once
// The storage folders of AI and developer tools outside repositories, under the storage
// paperweight's tool layer: those matching the page's search, largest first, with a heading
// of their count and total, a note, what is being measured or the empty box, and one
// fold-out row each.
#include "core/git/ToolStorageEntry.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace tallix {

class BranchesViewModel;
class CardColumn;
class GroupHeading;
class LaneEmpty;
class ProgressRow;

class ToolStorageRows : public QWidget {
    Q_OBJECT
  public:
    static const QString note;
    static const QString emptyText;

    explicit ToolStorageRows(BranchesViewModel* model, QWidget* parent = nullptr);

    // The entries whose name, path and kind label hold every word of the query (lowercased,
    // split at whitespace), largest first, equal sizes by name.
    static QList<ToolStorageEntry> shown(const QList<ToolStorageEntry>& entries, const QString& query);

    GroupHeading* heading() const { return m_heading; }
    LaneEmpty* emptyBox() const;
    ProgressRow* measuringRow() const;
    CardColumn* rows() const { return m_rows; }

    void refresh();

  private:
    BranchesViewModel* m_model;
    GroupHeading* m_heading;
    ProgressRow* m_measuring;
    LaneEmpty* m_empty;
    CardColumn* m_rows;
};

} // namespace tallix
