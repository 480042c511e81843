#pragma once
// The hover card of the memory tile: which AI sessions run where and what they do, how much
// memory each place uses, and the whole share of this computer's memory.
#include "core/livework/LiveWorkSummary.h"
#include "ui/cards/DetailCardView.h"

#include <functional>

namespace tallix {

class CardLabel;
class CardLinkButton;
class CardParagraph;
class LiveSessionList;

class LiveWorkCard : public DetailCardView {
    Q_OBJECT
  public:
    static constexpr int width = 320;

    LiveWorkCard(const LiveWorkSummary& summary, quint64 physicalMemory, ArrowEdge arrowEdge,
                 double arrowOffset, std::function<void()> openBranches,
                 AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    // The memory sentence and what it counts.
    static QString footnote(const LiveWorkSummary& summary, quint64 physicalMemory);

    CardLabel* headline() const { return m_headline; }
    CardLabel* memoryLabel() const { return m_memoryLabel; }
    LiveSessionList* sessionList() const { return m_sessionList; }
    CardParagraph* footnoteLabel() const { return m_footnote; }
    CardLinkButton* linkButton() const { return m_linkButton; }

  private:
    CardLabel* m_headline = nullptr;
    CardLabel* m_memoryLabel = nullptr;
    LiveSessionList* m_sessionList = nullptr;
    CardParagraph* m_footnote = nullptr;
    CardLinkButton* m_linkButton = nullptr;
};

} // namespace tallix
