#pragma once
// A card that stands for a group of rows in a lane: its title with the count, a size bar of
// share 0 and a line on what the rows are; open, the rows' work cards in a column, which the
// lane fills (content()), with what a kind of group adds below it.
#include "ui/branches/CardColumn.h"
#include "ui/branches/FolderCard.h"

#include <QPointer>

namespace tallix {

class GroupCard : public FolderCard {
    Q_OBJECT
  public:
    // The column of the rows' work cards while open; null when folded.
    CardColumn* content() const { return m_content; }
    QStringList summary() const;

  protected:
    // The kind's own constructor unfolds it when it arrives open, as its details are its own.
    GroupCard(const QString& title, const QString& explanation, std::function<void()> toggle,
              AppearanceSource* appearance, QWidget* parent);

    // The title again (its count changed), and the fold.
    void update(const QString& title, bool isExpanded);
    // The column the details hold, made with them.
    CardColumn* makeContent();

  private:
    PlainTextView* m_title;
    PlainTextView* m_explanation;
    QPointer<CardColumn> m_content;
};

} // namespace tallix
