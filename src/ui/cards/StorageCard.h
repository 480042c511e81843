#pragma once
// The hover card of the storage tile: how full the volume is, a proportional bar and legend
// of what takes the space as last measured by the branches scan, what a cleanup could free,
// and when that was measured.
#include "core/branches/DiskSpace.h"
#include "core/paperweights/StorageBreakdown.h"
#include "ui/cards/DetailCardView.h"

#include <QColor>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

namespace tallix {

class CardLabel;
class CardLinkButton;
class CardParagraph;

class StorageCard : public DetailCardView {
    Q_OBJECT
  public:
    static constexpr int width = 300;
    static constexpr int barHeight = 8;

    struct Row {
        QString id;
        QString title;
        qint64 bytes = 0;
        QColor color;

        friend bool operator==(const Row&, const Row&) = default;
    };

    StorageCard(std::optional<DiskSpace> disk, std::optional<StorageBreakdown> breakdown, QDateTime now,
                ArrowEdge arrowEdge, double arrowOffset, std::function<void()> openBranches,
                AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    // No rows without a disk; "used" and "free" without a breakdown; else the worktrees, the
    // build cache, tool storage, the rest of the system and the free space.
    static QList<Row> rows(const std::optional<DiskSpace>& disk,
                           const std::optional<StorageBreakdown>& breakdown);
    // Each row's block in a bar barWidth wide: its share of the volume, at least 2 points for
    // a row of a byte or more. Blocks are 1 point apart; what passes the end is cut off.
    static QList<double> blockWidths(const QList<Row>& rows, qint64 totalBytes, double barWidth);
    // "Not read", or the used share and " used".
    static QString headerValue(const std::optional<DiskSpace>& disk);
    static QString measuredText(const std::optional<StorageBreakdown>& breakdown, const QDateTime& now);
    // "You can free about …."; nothing unless a breakdown can free a byte or more.
    static std::optional<QString> freeableText(const std::optional<StorageBreakdown>& breakdown);

    const QList<Row>& shownRows() const { return m_rows; }
    CardLabel* headerValueLabel() const { return m_headerValue; }
    QWidget* bar() const { return m_bar; }
    // One line per row: its title and amount.
    QList<QStringList> legendTexts() const { return m_legendTexts; }
    CardParagraph* freeableLabel() const { return m_freeable; }
    CardParagraph* measuredLabel() const { return m_measured; }
    CardLinkButton* linkButton() const { return m_linkButton; }

  protected:
    void paintStill(QPainter& painter, ColorScheme scheme) override;

  private:
    std::optional<DiskSpace> m_disk;
    QList<Row> m_rows;
    CardLabel* m_headerValue = nullptr;
    QWidget* m_bar = nullptr;
    QList<QWidget*> m_dots;
    QList<QStringList> m_legendTexts;
    CardParagraph* m_freeable = nullptr;
    CardParagraph* m_measured = nullptr;
    CardLinkButton* m_linkButton = nullptr;
};

} // namespace tallix
