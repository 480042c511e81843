#pragma once
// The confirmation before rows chosen one at a time are cleared: each requested row with its
// tick, what clearing removes and frees, and the cautions that make it risky (a row with any
// starts unticked). Delete hands back only the ticked rows of this request, in its order;
// Cancel and Escape back out; Return confirms nothing. Window-modal.
#include "core/appearance/AppearanceSource.h"
#include "core/cleanup/ReviewRequests.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QSet>

#include <functional>

class QPushButton;

namespace tallix {

class Checkbox;
class PlainTextView;

class DeleteReviewView : public QDialog {
    Q_OBJECT
  public:
    using Confirm = std::function<void(const QList<WorkItem>& items)>;

    // now: the time the ticks and cautions are judged at, when the sheet is made.
    DeleteReviewView(DeleteReviewRequest request, Confirm confirm, std::function<void()> cancel,
                     QDateTime now = QDateTime::currentDateTimeUtc(), AppearanceSource* appearance = nullptr,
                     QWidget* parent = nullptr);

    const DeleteReviewRequest& request() const { return m_request; }
    const QSet<QString>& chosen() const { return m_chosen; }
    QList<WorkItem> chosenItems() const;
    void setChosen(const QString& id, bool isChosen);

    QString title() const;
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }
    Checkbox* checkbox(const QString& id) const { return m_ticks.value(id); }
    // The caution lines shown under a row.
    QStringList cautions(const QString& id) const { return m_cautions.value(id); }

    void reject() override;
    QSize sizeHint() const override;

  private:
    QWidget* buildRow(const WorkItem& item, const QDateTime& now);
    void refresh();

    DeleteReviewRequest m_request;
    Confirm m_confirm;
    std::function<void()> m_onCancel;
    AppearanceSource* m_appearance;
    QSet<QString> m_chosen;
    PlainTextView* m_title = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
    QHash<QString, Checkbox*> m_ticks;
    QHash<QString, QStringList> m_cautions;
};

} // namespace tallix
