#include "ui/branches/GroupCard.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

namespace tallix {

GroupCard::GroupCard(const QString& title, const QString& explanation, std::function<void()> toggle,
                     AppearanceSource* appearance, QWidget* parent)
    : FolderCard(appearance, std::move(toggle), parent) {
    m_title = addLine(TextBlock(title, TextStyle::headline()),
                      [](ColorScheme scheme) { return SystemColors::primary(scheme); });
    addTrack();
    m_explanation = addLine(TextBlock(explanation, TextStyle::caption(), 0),
                            [](ColorScheme scheme) { return SystemColors::secondary(scheme); });
    describe(m_title->text());
}

void GroupCard::update(const QString& title, bool isExpanded) {
    m_title->setText(TextBlock(title, TextStyle::headline()));
    if (isExpanded != this->isExpanded())
        setFolded(isExpanded);
    describe(m_title->text());
}

QStringList GroupCard::summary() const {
    return {m_title->text(), m_explanation->text()};
}

CardColumn* GroupCard::makeContent() {
    m_content = new CardColumn;
    return m_content;
}

} // namespace tallix
