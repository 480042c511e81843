#include "ui/branches/SafeGroupCard.h"
#include "ui/drawing/SmallButton.h"

#include <QVBoxLayout>

namespace tallix {

SafeGroupCard::SafeGroupCard(ClearGroup group, qsizetype count, bool isExpanded, bool isDeleting,
                             std::function<void()> toggle, std::function<void()> review,
                             AppearanceSource* appearance, QWidget* parent)
    : GroupCard(ClearGroupText::cardTitle(group, count), ClearGroupText::explanation(group),
                std::move(toggle), appearance, parent),
      m_group(group), m_isDeleting(isDeleting), m_reviewAction(std::move(review)) {
    if (isExpanded)
        setFolded(true, false);
}

void SafeGroupCard::update(qsizetype count, bool isExpanded, bool isDeleting) {
    m_isDeleting = isDeleting;
    if (m_review)
        m_review->setEnabled(!isDeleting);
    GroupCard::update(ClearGroupText::cardTitle(m_group, count), isExpanded);
}

QWidget* SafeGroupCard::makeDetails() {
    auto* details = new QWidget;
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(makeContent());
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
