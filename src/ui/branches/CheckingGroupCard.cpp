#include "ui/branches/CheckingGroupCard.h"
#include "core/branches/LaneText.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

namespace tallix {

CheckingGroupCard::CheckingGroupCard(qsizetype count, bool isExpanded, std::function<void()> toggle,
                                     AppearanceSource* appearance, QWidget* parent)
    : FolderCard(appearance, std::move(toggle), parent) {
    m_title = addLine(TextBlock(LaneText::checkingTitle(count), TextStyle::headline()),
                      [](ColorScheme scheme) { return SystemColors::primary(scheme); });
    addTrack();
    m_explanation = addLine(TextBlock(LaneText::checkingExplanation(), TextStyle::caption(), 0),
                            [](ColorScheme scheme) { return SystemColors::secondary(scheme); });
    describe(m_title->text());
    if (isExpanded)
        setFolded(true, false);
}

void CheckingGroupCard::update(qsizetype count, bool isExpanded) {
    m_title->setText(TextBlock(LaneText::checkingTitle(count), TextStyle::headline()));
    if (isExpanded != this->isExpanded())
        setFolded(isExpanded);
    describe(m_title->text());
}

QStringList CheckingGroupCard::summary() const {
    return {m_title->text(), m_explanation->text()};
}

QWidget* CheckingGroupCard::makeDetails() {
    m_content = new CardColumn;
    return m_content;
}

} // namespace tallix
