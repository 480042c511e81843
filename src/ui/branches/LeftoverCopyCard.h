#pragma once
// An older checkout of a project that has a newer one and was not used for a week: how many
// of its rows need a look, where it lies, whether any hold work found nowhere else, when it
// was last used and its size; open, why it is shown, its folder's actions (with a note when
// nothing could open the folder), and the work cards of its rows (which the lane fills into
// content()).
#include "core/branches/LeftoverCopy.h"
#include "core/system/FolderOpenFailure.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/FolderCard.h"

#include <QDateTime>
#include <QPointer>

#include <functional>

namespace tallix {

class BranchesViewModel;

class FolderOpenNote;
class PaperweightRowBar;

class LeftoverCopyCard : public FolderCard {
    Q_OBJECT
  public:
    LeftoverCopyCard(BranchesViewModel* model, const LeftoverCopy& copy, bool isExpanded, double tubeShare,
                     QWidget* parent = nullptr);

    const LeftoverCopy& copy() const { return m_copy; }
    void update(const LeftoverCopy& copy, bool isExpanded, double tubeShare);
    // The column of the copy's work cards while open; null when folded.
    CardColumn* content() const { return m_content; }

    // The lines of the folded summary, for tests.
    QStringList summary() const;

  protected:
    QWidget* makeDetails() override;

  private:
    void fill();
    // Show in Files or Open in Terminal on the copy's folder; the note says when nothing opened it.
    void open(void (BranchesViewModel::*action)(const QString&, std::function<void()>),
              FolderOpenFailure::Kind kind);

    BranchesViewModel* m_model;
    LeftoverCopy m_copy;
    QDateTime m_now;
    PlainTextView* m_title;
    PaperweightRowBar* m_bar;
    PlainTextView* m_folder;
    PlainTextView* m_status;
    PlainTextView* m_meta;
    QPointer<PlainTextView> m_explanation;
    QPointer<CardColumn> m_content;
    QPointer<FolderOpenNote> m_note;
};

} // namespace tallix
