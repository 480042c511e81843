#pragma once
// A repository git failed to read: its name, a faint bar and its folder; open, why, as the
// scan stored it.
#include "core/branches/BranchesSnapshot.h"
#include "ui/branches/FolderCard.h"

namespace tallix {

class UnreadableCard : public FolderCard {
    Q_OBJECT
  public:
    UnreadableCard(const RepositoryInfo& repository, bool isExpanded, std::function<void()> toggle,
                   AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    const RepositoryInfo& repository() const { return m_repository; }
    void update(const RepositoryInfo& repository, bool isExpanded);
    QStringList summary() const;
    // The unfolded text; empty while folded.
    QString detail() const;

  protected:
    QWidget* makeDetails() override;

  private:
    void fill();

    RepositoryInfo m_repository;
    PlainTextView* m_name;
    PlainTextView* m_folder;
    QPointer<PlainTextView> m_detail;
};

} // namespace tallix
