#pragma once
// The lower half of the Branches & Worktrees section: the "Work status" filter and, below
// it, the Running, Needs a look and Safe to clear lanes with their cards, or the empty box
// that says why nothing shows. Everything comes from the view model; cards are kept by key
// across updates, so an update that changes one row redraws that row's card only.
#include "core/branches/WorkLane.h"
#include "core/branches/WorkStatusFilter.h"

#include <QWidget>

#include <array>

class QAbstractButton;
class QButtonGroup;
class QPushButton;

namespace tallix {

class BranchesViewModel;
class CardColumn;
class GroupHeading;
class LaneEmpty;
class PlainTextView;

class WorktreeLanes : public QWidget {
    Q_OBJECT
  public:
    explicit WorktreeLanes(BranchesViewModel* model, QWidget* parent = nullptr);
    ~WorktreeLanes() override;

    BranchesViewModel* model() const { return m_model; }

    // What shows, for tests and the page.
    QList<QAbstractButton*> filterButtons() const;
    // The section's empty box while it shows instead of the lanes, else null.
    LaneEmpty* emptyBox() const;
    bool isLaneShown(WorkLane lane) const;
    GroupHeading* heading(WorkLane lane) const;
    // The lane's own empty box while its lane has nothing, else null.
    LaneEmpty* laneEmpty(WorkLane lane) const;
    // The cards of a lane, in order (work cards, copy, folder and group cards).
    CardColumn* cards(WorkLane lane) const;
    // The card of any row, wherever it stands (inside a copy or group card too); null
    // when none shows.
    QWidget* card(const QString& key) const;
    QPushButton* clearButton() const;
    // "Still checking 2 more…" while shown, else null.
    PlainTextView* stillCheckingLine() const;

    // The filter and the lanes again from the model; done on every change of it.
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    struct Lane;
    void refreshRunning(Lane& lane);
    void refreshLook(Lane& lane);
    void refreshSafe(Lane& lane);

    BranchesViewModel* m_model;
    QWidget* m_filter;
    QButtonGroup* m_segments;
    LaneEmpty* m_empty;
    std::array<Lane*, 3> m_lanes{};
    QPushButton* m_clear = nullptr;
    PlainTextView* m_stillChecking = nullptr;
};

} // namespace tallix
