#pragma once
// A folder the scan was not allowed to read: its name, a faint bar, where it is and why it
// was not checked; open, what that means and "Check This Folder", which adds it so the next
// scan reads it.
#include "ui/branches/FolderCard.h"

#include <functional>
#include <optional>

namespace tallix {

class NotCheckedCard : public FolderCard {
    Q_OBJECT
  public:
    static const QString explanation;

    // check adds the folder, and gives why it could not be saved, if it could not.
    NotCheckedCard(const QString& folder, bool isExpanded, std::function<void()> toggle,
                   std::function<std::optional<QString>()> check, AppearanceSource* appearance = nullptr,
                   QWidget* parent = nullptr);

    const QString& folder() const { return m_folder; }
    void update(bool isExpanded) {
        if (isExpanded != this->isExpanded())
            setFolded(isExpanded);
    }
    QStringList summary() const;
    // The line under Check This Folder when the folder could not be saved.
    static QString saveFailureText(const QString& reason);

  protected:
    QWidget* makeDetails() override;

  private:
    QString m_folder;
    std::function<std::optional<QString>()> m_check;
    QList<PlainTextView*> m_summary;
};

} // namespace tallix
