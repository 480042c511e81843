#pragma once
// The hover card of one usage limit: the tool and the limit's name with the plan, each
// window's remaining percent with its bar and reset time, and, while the tool has live
// sessions or uses memory, what is working now with a way into the branches page. The card
// glows red when either window is nearly used up.
#include "core/domain/AIToolDescriptor.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/livework/LiveSessionWork.h"
#include "core/usage/QuotaSeverity.h"
#include "ui/cards/DetailCardView.h"

#include <QImage>
#include <QList>

#include <functional>
#include <optional>

namespace tallix {

class CardLabel;
class CardLinkButton;
class LiveSessionList;
class QuotaProgressBar;

class QuotaDetailCard : public DetailCardView {
    Q_OBJECT
  public:
    // toolPicture: the tool's picture as AIToolIcon::monochromeImage finds it, looked up by
    // the caller once per showing rather than at every rebuild of the card.
    QuotaDetailCard(QuotaSnapshot snapshot, QList<LiveSessionWork> work, quint64 memoryBytes,
                    ArrowEdge arrowEdge, double arrowOffset, std::function<void()> openBranches,
                    std::optional<QImage> toolPicture = std::nullopt, AppearanceSource* appearance = nullptr,
                    QWidget* parent = nullptr);

    // 300 points with live sessions, 260 without.
    static int cardWidth(bool hasWork) { return hasWork ? 300 : 260; }
    // "Plan " and the plan with each word capitalised; nothing for an absent or empty plan.
    static std::optional<QString> planBadgeText(const std::optional<QString>& planType);
    static QString capitalizedWords(const QString& text);

    const QuotaSnapshot& snapshot() const { return m_snapshot; }
    QuotaSeverity lowestSeverity() const;

    // The parts as built, for checks: null when a part is not shown.
    const QList<QuotaProgressBar*>& bars() const { return m_bars; }
    CardLabel* workTitle() const { return m_workTitle; }
    CardLabel* memoryLabel() const { return m_memoryLabel; }
    LiveSessionList* sessionList() const { return m_sessionList; }
    CardLinkButton* linkButton() const { return m_linkButton; }
    int dividerCount() const { return m_dividerCount; }
    // Each window block's title, remaining text and reset text.
    QList<QStringList> windowTexts() const { return m_windowTexts; }
    std::optional<QString> badgeText() const { return m_badgeText; }

  protected:
    void paintStill(QPainter& painter, ColorScheme scheme) override;

  private:
    void addHeader();
    void addWindow(const QString& title, const QuotaWindowSnapshot& window, QuotaSeverity severity);
    void addWork(const QList<LiveSessionWork>& work, quint64 memoryBytes,
                 const std::function<void()>& openBranches);
    void addDivider();

    QuotaSnapshot m_snapshot;
    AIToolDescriptor m_tool;
    std::optional<QImage> m_toolPicture;
    QWidget* m_iconSpot = nullptr;
    QList<QuotaProgressBar*> m_bars;
    CardLabel* m_workTitle = nullptr;
    CardLabel* m_memoryLabel = nullptr;
    LiveSessionList* m_sessionList = nullptr;
    CardLinkButton* m_linkButton = nullptr;
    int m_dividerCount = 0;
    QList<QStringList> m_windowTexts;
    std::optional<QString> m_badgeText;
};

} // namespace tallix
