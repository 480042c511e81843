#pragma once
// A folder the scan was not allowed to read: its name, a faint bar, where it is and why it
// was not checked; open, what that means and "Check This Folder", which adds it so the next
// scan reads it.
#include "ui/branches/FolderCard.h"

#include <functional>

namespace tallix {

class NotCheckedCard : public FolderCard {
    Q_OBJECT
  public:
    static const QString explanation;

    NotCheckedCard(const QString& folder, bool isExpanded, std::function<void()> toggle,
                   std::function<void()> check, AppearanceSource* appearance = nullptr,
                   QWidget* parent = nullptr);

    const QString& folder() const { return m_folder; }
    void update(bool isExpanded) {
        if (isExpanded != this->isExpanded())
            setFolded(isExpanded);
    }
    QStringList summary() const;

  protected:
    QWidget* makeDetails() override;

  private:
    QString m_folder;
    std::function<void()> m_check;
    QList<PlainTextView*> m_summary;
};

} // namespace tallix
