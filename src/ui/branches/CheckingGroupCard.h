#pragma once
// The rows of the Needs a look lane whose check has not ended, shown as one group: how many,
// and that each goes to its lane once checked; open, their work cards (which the lane fills
// into content()), each saying what it waits for.
#include "ui/branches/CardColumn.h"
#include "ui/branches/FolderCard.h"

#include <QPointer>

namespace tallix {

class CheckingGroupCard : public FolderCard {
    Q_OBJECT
  public:
    CheckingGroupCard(qsizetype count, bool isExpanded, std::function<void()> toggle,
                      AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void update(qsizetype count, bool isExpanded);
    // The column of the rows' work cards while open; null when folded.
    CardColumn* content() const { return m_content; }
    QStringList summary() const;

  protected:
    QWidget* makeDetails() override;

  private:
    PlainTextView* m_title;
    PlainTextView* m_explanation;
    QPointer<CardColumn> m_content;
};

} // namespace tallix
