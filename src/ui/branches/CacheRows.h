#pragma once
// The worktree folders that hold build cache, under the storage paperweight's cache layer:
// a heading with their count and cache total, a note, the empty box when none is measured,
// and one work card per folder with a bar of its cache against the largest.
#include <QWidget>

namespace tallix {

class BranchesViewModel;
class CardColumn;
class GroupHeading;
class LaneEmpty;

class CacheRows : public QWidget {
    Q_OBJECT
  public:
    static const QString note;
    static const QString emptyText;

    explicit CacheRows(BranchesViewModel* model, QWidget* parent = nullptr);

    GroupHeading* heading() const { return m_heading; }
    // The empty box while no folder has cache, else null.
    LaneEmpty* emptyBox() const;
    CardColumn* cards() const { return m_cards; }

    void refresh();

  private:
    BranchesViewModel* m_model;
    GroupHeading* m_heading;
    LaneEmpty* m_empty;
    CardColumn* m_cards;
};

} // namespace tallix
