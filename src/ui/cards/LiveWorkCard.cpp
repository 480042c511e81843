#include "ui/cards/LiveWorkCard.h"
#include "core/format/Formatting.h"
#include "core/livework/LiveWorkText.h"
#include "ui/cards/CardLabel.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/cards/CardStyle.h"
#include "ui/cards/LiveSessionList.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tallix {

QString LiveWorkCard::footnote(const LiveWorkSummary& summary, quint64 physicalMemory) {
    return LiveWorkText::memorySentence(summary.memoryBytes(), physicalMemory) +
           QStringLiteral(". This counts AI apps and everything running in these folders.");
}

LiveWorkCard::LiveWorkCard(const LiveWorkSummary& summary, quint64 physicalMemory, ArrowEdge arrowEdge,
                           double arrowOffset, std::function<void()> openBranches,
                           AppearanceSource* appearance, QWidget* parent)
    : DetailCardView(width, false, appearance, parent) {
    setArrow(arrowEdge, arrowOffset);
    const quint64 memory = summary.memoryBytes();

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    m_headline = new CardLabel(LiveWorkText::headline(summary), CardStyle::headline(), this->appearance());
    header->addWidget(m_headline, 1);
    if (memory > 0) {
        m_memoryLabel =
            new CardLabel(Formatting::memoryCount(memory), CardStyle::headline(), this->appearance());
        m_memoryLabel->setTone(CardLabel::Tone::secondary);
        header->addWidget(m_memoryLabel);
    }
    content()->addLayout(header);

    if (!summary.sessions.isEmpty()) {
        m_sessionList = new LiveSessionList(summary.sessions, 6, true, this->appearance());
        content()->addWidget(m_sessionList);
    }
    content()->addWidget(new CardDivider(this->appearance()));
    m_footnote =
        new CardParagraph(footnote(summary, physicalMemory), CardStyle::caption(), this->appearance());
    content()->addWidget(m_footnote);
    if (openBranches) {
        m_linkButton =
            new CardLinkButton(QStringLiteral("All branches and worktrees\u2026"), this->appearance());
        connect(m_linkButton, &CardLinkButton::clicked, this, [openBranches] { openBranches(); });
        content()->addWidget(m_linkButton, 0, Qt::AlignLeft);
    }
    fitHeight();
}

} // namespace tallix
