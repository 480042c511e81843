#include "ui/branches/UnreadableCard.h"
#include "core/branches/FolderCardText.h"
#include "core/format/CardPaths.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

namespace tallix {

UnreadableCard::UnreadableCard(const RepositoryInfo& repository, bool isExpanded,
                               std::function<void()> toggle, AppearanceSource* appearance, QWidget* parent)
    : FolderCard(appearance, std::move(toggle), parent), m_repository(repository) {
    m_name = addLine(TextBlock({}, TextStyle::headline()),
                     [](ColorScheme scheme) { return SystemColors::primary(scheme); });
    addTrack();
    m_folder = addLine(TextBlock({}, TextStyle::monospaced(), 1, Qt::ElideMiddle),
                       [](ColorScheme scheme) { return SystemColors::secondary(scheme); });
    fill();
    if (isExpanded)
        setFolded(true, false);
}

void UnreadableCard::fill() {
    m_name->setText(TextBlock(m_repository.name, TextStyle::headline()));
    m_folder->setText(TextBlock(FolderCardText::unreadableFolder(m_repository), TextStyle::monospaced(), 1,
                                Qt::ElideMiddle));
    m_folder->setHelp(CardPaths::repositoryFolder(m_repository.id));
    describe(m_repository.name, FolderCardText::unreadableHint(false), FolderCardText::unreadableHint(true));
    if (m_detail)
        m_detail->setText(TextBlock(FolderCardText::unreadableDetail(m_repository), TextStyle::callout(), 0));
}

void UnreadableCard::update(const RepositoryInfo& repository, bool isExpanded) {
    if (!(repository == m_repository)) {
        m_repository = repository;
        fill();
    }
    if (isExpanded != this->isExpanded())
        setFolded(isExpanded);
}

QStringList UnreadableCard::summary() const {
    return {m_name->text(), m_folder->text()};
}

QString UnreadableCard::detail() const {
    return m_detail ? m_detail->text() : QString();
}

QWidget* UnreadableCard::makeDetails() {
    m_detail = new PlainTextView(
        TextBlock(FolderCardText::unreadableDetail(m_repository), TextStyle::callout(), 0),
        [](ColorScheme scheme) { return SystemColors::tintedText(SystemColors::orange(scheme), scheme); },
        appearance());
    return m_detail;
}

} // namespace tallix
