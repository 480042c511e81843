#pragma once
// The sheet in which the safe-to-clear work is looked over before anything is deleted: the
// four clear groups that fold open, a tick box per group and per row, each row's size, age
// and what clearing removes, and a disk tank whose front water sinks as more is ticked.
// Nothing is deleted here: Clear hands the ticked rows of this request back; Cancel and
// Escape back out. Return confirms nothing. Window-modal; it leaves only through its owner.
// A review may hold tens of thousands of rows: they are read apart, each group's listing order
// too (ClearReviewReading, off the main thread when the page opens it), its counts kept as ticks
// change (ClearReviewTicks), and a group's rows are made once it is first unfolded, and then only
// those in view (a CardColumn), so the sheet opens and unfolds in a frame's work. The page opens
// the sheet at once, waiting for its rows, and hands it the reading when it is made.
#include "core/appearance/AppearanceSource.h"
#include "core/branches/ClearGroup.h"
#include "core/branches/DiskSpace.h"
#include "core/cleanup/ClearReviewReading.h"
#include "core/cleanup/ClearReviewTicks.h"
#include "core/cleanup/ReviewRequests.h"
#include "core/git/WorkItem.h"
#include "ui/branches/ShowInFinderButton.h"

#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tallix {

class CardColumn;
class Checkbox;
class DiskTankView;
class FoldChevron;
class PlainButton;
class PlainTextView;

class ClearReviewSheet : public QDialog {
    Q_OBJECT
  public:
    using Confirm = std::function<void(const QList<WorkItem>& items)>;
    // Shows a row's folder in the file manager; couldNotOpen, at once or later, when nothing
    // could open it (the row then says so).
    using Reveal = ShowInFinderButton::Reveal;

    // The sheet of a request whose rows are still read: its headline says so, and it lists and
    // ticks nothing until showReading.
    ClearReviewSheet(ClearReviewRequest request, const std::optional<DiskSpace>& disk, Confirm confirm,
                     std::function<void()> cancel, Reveal reveal = {}, AppearanceSource* appearance = nullptr,
                     QWidget* parent = nullptr);
    ClearReviewSheet(ClearReviewReading reading, const std::optional<DiskSpace>& disk, Confirm confirm,
                     std::function<void()> cancel, Reveal reveal = {}, AppearanceSource* appearance = nullptr,
                     QWidget* parent = nullptr);

    const ClearReviewRequest& request() const { return m_request; }
    // Lists the request's rows as read, once; a reading of another request is left out.
    void showReading(ClearReviewReading reading);
    // This sheet, hidden, made over for another request as the constructor makes it: a new
    // window's first frame is drawn into memory fresh from the system, which some machines charge
    // tens of milliseconds for, and a kept sheet keeps its window.
    void startOver(ClearReviewRequest request, const std::optional<DiskSpace>& disk);
    // Whether the rows are still being read.
    bool isWaiting() const { return m_waiting; }
    // The store's latest reading; the tank and the disk line follow it.
    void setDisk(const std::optional<DiskSpace>& disk);

    const QSet<ClearGroup>& opened() const { return m_opened; }
    // The ticked rows of the request, in request order.
    QList<WorkItem> chosen() const;
    qint64 chosenBytes() const;

    QPushButton* clearButton() const { return m_clear; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString headline() const;
    // Empty without a disk reading.
    QString diskLine() const;
    DiskTankView* tank() const { return m_tank; }
    // Null for a group with no rows.
    Checkbox* groupCheckbox(ClearGroup group) const;
    PlainButton* foldButton(ClearGroup group) const;
    // The row's tick box while its row is made (its group unfolded and the row near the view).
    Checkbox* itemCheckbox(const QString& id) const;
    // The rows' ids of a group, as listed.
    QStringList listed(ClearGroup group) const;

    // Escape: the cancel action.
    void reject() override;

  protected:
    // Tab and Shift+Tab go through the groups' rows in their order, to rows not made yet too.
    bool focusNextPrevChild(bool next) override;

  private:
    struct Group {
        QWidget* box = nullptr;
        Checkbox* tick = nullptr;
        PlainButton* fold = nullptr;
        FoldChevron* chevron = nullptr;
        // Filled at the first unfold.
        CardColumn* rows = nullptr;
    };

    QWidget* buildGroup(ClearGroup group, Group& parts);
    // The row at place of the request.
    QWidget* buildItem(qsizetype place);
    static Checkbox* tickOf(const QWidget* row);
    // Keeps what a row's Show in Files could not open, and says it in the row while it is made.
    void couldNotOpen(const QString& id, const QString& path);
    void toggleGroup(ClearGroup group);
    void toggleFold(ClearGroup group);
    void refresh();

    ClearReviewRequest m_request;
    bool m_waiting = true;
    std::optional<DiskSpace> m_disk;
    Confirm m_confirm;
    std::function<void()> m_onCancel;
    Reveal m_reveal;
    AppearanceSource* m_appearance;
    // The request's rows with their groups and ticks.
    ClearReviewTicks m_ticks;
    // Each group's rows in their order, as read.
    std::array<std::shared_ptr<const ClearReviewListing>, allClearGroups.size()> m_listings;
    QSet<ClearGroup> m_opened;
    // By row id, what nothing could open: kept here, as a row scrolled out of view is made again.
    QHash<QString, QString> m_notOpened;

    std::map<ClearGroup, Group> m_groups;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_groupBoxes = nullptr;
    DiskTankView* m_tank = nullptr;
    PlainTextView* m_headline = nullptr;
    PlainTextView* m_diskLine = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tallix
