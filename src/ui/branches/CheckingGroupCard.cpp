#include "ui/branches/CheckingGroupCard.h"
#include "core/branches/LaneText.h"

namespace tallix {

CheckingGroupCard::CheckingGroupCard(qsizetype count, bool isExpanded, std::function<void()> toggle,
                                     AppearanceSource* appearance, QWidget* parent)
    : GroupCard(LaneText::checkingTitle(count), LaneText::checkingExplanation(), std::move(toggle),
                appearance, parent) {
    if (isExpanded)
        setFolded(true, false);
}

void CheckingGroupCard::update(qsizetype count, bool isExpanded) {
    GroupCard::update(LaneText::checkingTitle(count), isExpanded);
}

QWidget* CheckingGroupCard::makeDetails() {
    return makeContent();
}

} // namespace tallix
