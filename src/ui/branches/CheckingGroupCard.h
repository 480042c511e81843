#pragma once
// The rows of the Needs a look lane whose check has not ended, shown as one group: how many,
// and that each goes to its lane once checked; open, their work cards (which the lane fills
// into content()), each saying what it waits for.
#include "ui/branches/GroupCard.h"

namespace tallix {

class CheckingGroupCard : public GroupCard {
    Q_OBJECT
  public:
    CheckingGroupCard(qsizetype count, bool isExpanded, std::function<void()> toggle,
                      AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void update(qsizetype count, bool isExpanded);

  protected:
    QWidget* makeDetails() override;
};

} // namespace tallix
