#include "ui/branches/SafeGroupCard.h"
#include "ui/branches/CardColumn.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SmallButton.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QVBoxLayout>

namespace tallix {

SafeGroupCard::SafeGroupCard(ClearGroup group, qsizetype count, bool isExpanded, bool isDeleting,
                             std::function<void()> toggle, std::function<void()> review,
                             AppearanceSource* appearance, QWidget* parent)
    : FolderCard(appearance, std::move(toggle), parent), m_group(group), m_isDeleting(isDeleting),
      m_reviewAction(std::move(review)) {
    m_title = addLine(TextBlock(ClearGroupText::cardTitle(group, count), TextStyle::headline()),
                      [](ColorScheme scheme) { return SystemColors::primary(scheme); });
    addTrack();
    m_explanation = addLine(TextBlock(ClearGroupText::explanation(group), TextStyle::caption(), 0),
                            [](ColorScheme scheme) { return SystemColors::secondary(scheme); });
    describe(m_title->text());
    if (isExpanded)
        setFolded(true, false);
}

void SafeGroupCard::update(qsizetype count, bool isExpanded, bool isDeleting) {
    m_title->setText(TextBlock(ClearGroupText::cardTitle(m_group, count), TextStyle::headline()));
    m_isDeleting = isDeleting;
    if (m_review)
        m_review->setEnabled(!isDeleting);
    if (isExpanded != this->isExpanded())
        setFolded(isExpanded);
    describe(m_title->text());
}

QStringList SafeGroupCard::summary() const {
    return {m_title->text(), m_explanation->text()};
}

QWidget* SafeGroupCard::makeDetails() {
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    m_content = new CardColumn;
    column->addWidget(m_content);
    m_review = new SmallButton(QStringLiteral("Review and Clear These…"));
    m_review->setObjectName(QStringLiteral("reviewGroup"));
    m_review->setEnabled(!m_isDeleting);
    connect(m_review, &QAbstractButton::clicked, this, [this] {
        if (m_reviewAction)
            m_reviewAction();
    });
    column->addSpacing(3);
    column->addWidget(m_review, 0, Qt::AlignLeft);
    return details;
}

} // namespace tallix
