#pragma once
// The recovery block of the resources section: a way back to the cleanup sheet while a
// clearing or restore runs or its result waits, each folder cleanups could not delete whole
// with Show in Files, and the fold-out Recently Deleted list of the records still restorable
// (14 days), each with Restore. Restore starts the store's restore and opens the sheet at
// once, which follows it. The list's times ("2 hours ago") are taken again each time it comes
// into view and, while it is seen, each time one of them would read otherwise.
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"
#include "core/cleanup/CleanupState.h"
#include "core/git/clearing/DeletionRecord.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallix {

class CardColumn;
class FoldChevron;
class PlainButton;
class PlainTextView;
class VisibilityProbe;

class StorageRecoveryView : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> showProgress;
        std::function<void(const DeletionRecord& record)> restore;
        // Shows a folder left aside in the file manager; couldNotOpen is called, now or once
        // the desktop has answered, when nothing could open it.
        std::function<void(const QString& path, std::function<void()> couldNotOpen)> reveal;
        // The fold button pressed, before the list folds or unfolds: the page keeps the button
        // where it was pressed, so the list's first rows come into view under it.
        std::function<void(QWidget* fold)> foldPressed;
    };

    // clock: the live one when null.
    explicit StorageRecoveryView(Actions actions, AppearanceSource* appearance = nullptr,
                                 std::shared_ptr<Clock> clock = nullptr, QWidget* parent = nullptr);
    ~StorageRecoveryView() override;

    // deletions: the snapshot's; only the restorable ones at now are listed, in Recently Deleted's
    // order (RecentlyDeletedOrder).
    void display(const CleanupState& state, const QList<DeletionRecord>& deletions, const QDateTime& now);

    bool isUnfolded() const { return m_unfolded; }
    void setUnfolded(bool unfolded);
    QPushButton* topButton() const { return m_top; }
    // The folders listed as not deleted whole, their lines and their Show in Files buttons.
    const QStringList& leftovers() const { return m_leftovers; }
    QStringList leftoverLines() const;
    QList<QPushButton*> showLeftoverButtons() const { return m_showLeftovers; }
    // Under each of those lines, shown once Show in Files found nothing to open the folder.
    QList<QLabel*> leftoverNotes() const { return m_leftoverNotes; }
    PlainButton* foldButton() const { return m_fold; }
    QString label() const;
    const QList<DeletionRecord>& listed() const { return m_listed; }
    // The line under each made record's name ("app · 2 hours ago"), in order. The rows are made
    // for the list's first records and what is in view (recordRows()).
    QStringList captions() const;
    // The Restore buttons of the made records, in order.
    QList<QPushButton*> restoreButtons() const;
    CardColumn* recordRows() const { return m_list; }
    // "No items available to restore." while shown.
    QString emptyText() const;
    // Why the list may lack records, while a deletion log could not be read; else empty.
    QString unreadableLogText() const;

  private:
    // The records restorable at now, listed anew when they changed, else their rows brought up
    // to date (times, whether Restore can start).
    void listAt(const QDateTime& now);
    // While the list is seen, lists it again when its first time would read otherwise.
    void followTimes(const QDateTime& now);
    void rebuildList();
    void rebuildLeftovers();
    // Names the fold button for assistive tools by its label, and says whether it is unfolded.
    void describeFold();

    Actions m_actions;
    AppearanceSource* m_appearance;
    std::shared_ptr<Clock> m_clock;
    bool m_unfolded = false;
    bool m_isDeleting = false;
    QList<DeletionRecord> m_deletions;
    // The places of m_deletions in the list's order, sorted once each time they change.
    QList<qsizetype> m_order;
    QStringList m_leftovers;
    QMap<QString, QString> m_placesTaken;
    QList<DeletionRecord> m_listed;
    // The time the rows' captions are taken at.
    QDateTime m_listedAt;
    QPushButton* m_top = nullptr;
    QVBoxLayout* m_leftoverRows = nullptr;
    QList<PlainTextView*> m_leftoverLines;
    QList<QPushButton*> m_showLeftovers;
    QList<QLabel*> m_leftoverNotes;
    PlainButton* m_fold = nullptr;
    PlainTextView* m_label = nullptr;
    FoldChevron* m_chevron = nullptr;
    QWidget* m_content = nullptr;
    PlainTextView* m_empty = nullptr;
    PlainTextView* m_unreadable = nullptr;
    PlainTextView* m_restorationNote = nullptr;
    CardColumn* m_list = nullptr;
    VisibilityProbe* m_probe = nullptr;
    std::unique_ptr<ClockTimer> m_timeTimer;
    // A fired timer is kept until the next one fires, so none is destroyed in its own call.
    std::unique_ptr<ClockTimer> m_firedTimeTimer;
};

} // namespace tallix
