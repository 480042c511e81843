#pragma once
// Stand-ins for the review and progress sheets until the cleanup pages arrive: window-modal
// dialogs that list the rows with tick boxes, and show the store's progress and result
// words, with the actions the page hands them.
#include "core/branches/DiskSpace.h"
#include "core/git/WorkItem.h"
#include "ui/main/CleanupReview.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallix {

class BranchesStore;

// The rows under review, each with its tick box; confirm gets the ticked rows.
class ReviewSheetBase : public QDialog {
    Q_OBJECT
  public:
    using Confirm = std::function<void(const QList<WorkItem>&)>;

    QSet<QString> chosen() const { return m_chosen; }
    void setChosen(const QString& id, bool isChosen);
    QList<WorkItem> chosenItems() const;
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The sheet goes only through its buttons (or when the page closes it).
    void reject() override {}

  protected:
    ReviewSheetBase(const QString& title, QList<WorkItem> items, QSet<QString> chosen, const QDateTime& now,
                    Confirm confirm, std::function<void()> cancel, QWidget* parent);

  private:
    QList<WorkItem> m_items;
    QSet<QString> m_chosen;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

class ClearReviewSheet : public ReviewSheetBase {
    Q_OBJECT
  public:
    ClearReviewSheet(const ClearReviewRequest& request, const std::optional<DiskSpace>& disk, Confirm confirm,
                     std::function<void()> cancel, QWidget* parent = nullptr);

    const ClearReviewRequest& request() const { return m_request; }

  private:
    ClearReviewRequest m_request;
};

class DeleteReviewView : public ReviewSheetBase {
    Q_OBJECT
  public:
    // Rows with a caution start unticked.
    DeleteReviewView(const DeleteReviewRequest& request, Confirm confirm, std::function<void()> cancel,
                     QWidget* parent = nullptr);

    const DeleteReviewRequest& request() const { return m_request; }

  private:
    DeleteReviewRequest m_request;
};

// The running cleanup's progress, then its result, with Stop and Close.
class CleanupProgressView : public QDialog {
    Q_OBJECT
  public:
    CleanupProgressView(BranchesStore* store, std::function<void()> close, QWidget* parent = nullptr);

    QLabel* textLabel() const { return m_text; }
    void reject() override {}

  private:
    void refresh();

    QPointer<BranchesStore> m_store;
    std::function<void()> m_close;
    QLabel* m_text = nullptr;
    QPushButton* m_stop = nullptr;
};

} // namespace tallix
