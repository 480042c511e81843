#include "ui/branches/FolderCard.h"
#include "ui/branches/BranchesColours.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/PlainButton.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/icons/FoldChevron.h"
#include "ui/paperweights/PaperweightRowBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tallix {

FolderCard::FolderCard(AppearanceSource* appearance, std::function<void()> toggle, QWidget* parent)
    : CardSurface(appearance, parent) {
    m_button = new PlainButton(this->appearance());
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_lines = new QVBoxLayout;
    m_lines->setContentsMargins(0, 0, 0, 0);
    m_lines->setSpacing(3);
    row->addLayout(m_lines, 1);
    m_chevron = new FoldChevron(false, this->appearance());
    row->addWidget(m_chevron, 0, Qt::AlignTop);
    m_button->setLabel(row);
    connect(m_button, &QAbstractButton::clicked, this, [toggle = std::move(toggle)] {
        if (toggle)
            toggle();
    });
    setHeader(m_button);
}

PlainTextView* FolderCard::addLine(const TextBlock& text, std::function<QColor(ColorScheme)> colour) {
    auto* line = new PlainTextView(text, std::move(colour), appearance());
    m_lines->addWidget(line);
    return line;
}

void FolderCard::addTrack() {
    auto* holder = new QWidget;
    auto* padding = new QVBoxLayout(holder);
    padding->setContentsMargins(0, 2, 0, 2);
    padding->addWidget(new PaperweightRowBar(0, BranchesColours::rose()));
    m_lines->addWidget(holder);
}

void FolderCard::setFolded(bool expanded, bool animated) {
    m_chevron->setExpanded(expanded, animated);
    setExpanded(expanded, animated);
    describe(m_name, m_foldedHint, m_openHint);
}

void FolderCard::describe(const QString& name, const QString& foldedHint, const QString& openHint) {
    m_name = name;
    m_foldedHint = foldedHint;
    m_openHint = openHint;
    CardAccessibility::describe(m_button, QAccessible::Button, name,
                                isExpanded() ? QStringLiteral("Unfolded") : QStringLiteral("Folded"),
                                isExpanded() ? openHint : foldedHint);
}

} // namespace tallix
