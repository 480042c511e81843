#pragma once
// Stand-in for the worktree lanes of the branches section until the board's views arrive:
// every row of the filtered board as plain text (its name and what its work is), with the
// delete action of eligible rows and the review of the safe lane.
#include "core/branches/BranchesBoard.h"
#include "core/branches/ClearGroup.h"
#include "core/git/WorkItem.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallix {

class BranchesPageState;
class BranchesStore;

class BranchesSectionView : public QWidget {
    Q_OBJECT
  public:
    // What the section works with: the store, the page's state, and the page's reviews.
    struct Context {
        BranchesStore* store = nullptr;
        BranchesPageState* page = nullptr;
        // A card's delete action.
        std::function<void(const WorkItem&)> requestDelete;
        // The safe lane's review, with the lane as shown and no group.
        std::function<void(const QList<WorkItem>&, const QDateTime&, std::optional<ClearGroup>)> startReview;
    };

    explicit BranchesSectionView(Context context, QWidget* parent = nullptr);

    // The lanes of the filtered board.
    void display(const BranchesBoard& filtered, const QDateTime& now);

    // Each row's lines, as shown: the name, then the summary.
    QList<QStringList> rowTexts() const { return m_shown; }
    QPushButton* deleteButton(const QString& itemID) const;
    QPushButton* reviewButton() const { return m_review; }
    QLabel* emptyLabel() const { return m_empty; }

  private:
    Context m_context;
    QLabel* m_empty = nullptr;
    QPushButton* m_review = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<QStringList> m_shown;
    QStringList m_shownIDs;
    QList<WorkItem> m_safe;
    QDateTime m_now;
};

} // namespace tallix
