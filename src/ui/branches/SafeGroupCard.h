#pragma once
// Rows of the Safe to clear lane shown as one group: how many, what they are and why they
// are safe; open, their work cards (which the lane fills into content()) and "Review and
// Clear These…", disabled while a clearing or restore runs.
#include "core/branches/ClearGroup.h"
#include "ui/branches/GroupCard.h"
#include "ui/drawing/SmallButton.h"

#include <QPointer>

namespace tallix {

class SafeGroupCard : public GroupCard {
    Q_OBJECT
  public:
    SafeGroupCard(ClearGroup group, qsizetype count, bool isExpanded, bool isDeleting,
                  std::function<void()> toggle, std::function<void()> review,
                  AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    ClearGroup group() const { return m_group; }
    void update(qsizetype count, bool isExpanded, bool isDeleting);
    SmallButton* reviewButton() const { return m_review; }

  protected:
    QWidget* makeDetails() override;

  private:
    ClearGroup m_group;
    bool m_isDeleting;
    std::function<void()> m_reviewAction;
    QPointer<SmallButton> m_review;
};

} // namespace tallix
