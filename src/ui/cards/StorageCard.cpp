#include "ui/cards/StorageCard.h"
#include "core/format/Formatting.h"
#include "core/livework/LiveWorkText.h"
#include "core/paperweights/RailPaperweightData.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/CardLabel.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/cards/CardStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <limits>

namespace tallix {

namespace {

constexpr double storageDotSize = 7;

QColor storageHex(quint32 rgb) {
    return QColor::fromRgb(QRgb(0xFF000000u | rgb));
}

qint64 usedBytes(const DiskSpace& disk) {
    qint64 used = 0;
    if (__builtin_sub_overflow(disk.totalBytes, disk.availableBytes, &used))
        used = disk.availableBytes < 0 ? std::numeric_limits<qint64>::max() : 0;
    return std::max<qint64>(used, 0);
}

qint64 saturatingSum(std::initializer_list<qint64> terms) {
    qint64 sum = 0;
    for (qint64 term : terms) {
        if (__builtin_add_overflow(sum, term, &sum))
            return term > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return sum;
}

} // namespace

QList<StorageCard::Row> StorageCard::rows(const std::optional<DiskSpace>& disk,
                                          const std::optional<StorageBreakdown>& breakdown) {
    if (!disk)
        return {};
    const qint64 used = usedBytes(*disk);
    const qint64 free = std::max<qint64>(disk->availableBytes, 0);
    const Row freeRow{QStringLiteral("free"), QStringLiteral("Free"), free, storageHex(0xB4B2A9)};
    if (!breakdown)
        return {Row{QStringLiteral("used"), QStringLiteral("Used"), used,
                    storageHex(RailPaperweightData::storageColor(RailPaperweightData::usedFraction(disk)))},
                freeRow};
    const qint64 measured =
        saturatingSum({breakdown->worktreeBytes, breakdown->cacheBytes, breakdown->toolBytes});
    qint64 other = 0;
    if (__builtin_sub_overflow(used, measured, &other))
        other = measured < 0 ? std::numeric_limits<qint64>::max() : 0;
    return {Row{QStringLiteral("wt"), QStringLiteral("Worktrees"), breakdown->worktreeBytes,
                storageHex(0xE2729A)},
            Row{QStringLiteral("cache"), QStringLiteral("Build cache"), breakdown->cacheBytes,
                storageHex(0x3DB58C)},
            Row{QStringLiteral("tool"), QStringLiteral("Tool storage"), breakdown->toolBytes,
                storageHex(0xF4B14A)},
            // The rest of the used space: the system and everything else on the volume.
            Row{QStringLiteral("other"), QStringLiteral("System and apps"), std::max<qint64>(other, 0),
                storageHex(0x5E9FE3)},
            freeRow};
}

QList<double> StorageCard::blockWidths(const QList<Row>& rows, qint64 totalBytes, double barWidth) {
    QList<double> widths;
    const double total = double(std::max<qint64>(totalBytes, 1));
    for (const Row& row : rows) {
        const double least = row.bytes >= 1 ? 2 : 0;
        widths.append(std::max(least, barWidth * double(row.bytes) / total));
    }
    return widths;
}

QString StorageCard::headerValue(const std::optional<DiskSpace>& disk) {
    if (!disk)
        return QStringLiteral("Not read");
    return LiveWorkText::percent(RailPaperweightData::usedFraction(disk)) + QStringLiteral(" used");
}

QString StorageCard::measuredText(const std::optional<StorageBreakdown>& breakdown, const QDateTime& now) {
    if (!breakdown)
        return QStringLiteral("Open Branches to see what's using the space.");
    return QStringLiteral("Measured ") + Formatting::relativeDate(breakdown->measuredAt, now) +
           QStringLiteral(" in Branches.");
}

std::optional<QString> StorageCard::freeableText(const std::optional<StorageBreakdown>& breakdown) {
    if (!breakdown || breakdown->freeableBytes < 1)
        return std::nullopt;
    return QStringLiteral("You can free about ") + Formatting::fileCount(breakdown->freeableBytes) + u'.';
}

StorageCard::StorageCard(std::optional<DiskSpace> disk, std::optional<StorageBreakdown> breakdown,
                         QDateTime now, ArrowEdge arrowEdge, double arrowOffset,
                         std::function<void()> openBranches, AppearanceSource* appearance, QWidget* parent)
    : DetailCardView(width, false, appearance, parent), m_disk(disk), m_rows(rows(disk, breakdown)) {
    setArrow(arrowEdge, arrowOffset);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new CardLabel(QStringLiteral("Storage"), CardStyle::headline(), this->appearance()), 1);
    m_headerValue = new CardLabel(headerValue(disk), CardStyle::headline(), this->appearance());
    m_headerValue->setTone(CardLabel::Tone::secondary);
    header->addWidget(m_headerValue);
    content()->addLayout(header);

    if (disk) {
        // The bar and the legend's dots are drawn with the card's still parts.
        m_bar = new QWidget();
        m_bar->setFixedHeight(barHeight);
        m_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        content()->addWidget(m_bar);
        auto* legend = new QVBoxLayout();
        legend->setSpacing(4);
        for (const Row& row : std::as_const(m_rows)) {
            auto* line = new QWidget();
            auto* layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            auto* dot = new QWidget();
            dot->setFixedSize(int(storageDotSize), int(storageDotSize));
            m_dots.append(dot);
            layout->addWidget(dot);
            layout->addWidget(new CardLabel(row.title, CardStyle::caption(), this->appearance()));
            layout->addStretch();
            layout->addSpacing(8);
            const QString amount = Formatting::fileCount(row.bytes);
            layout->addWidget(new CardLabel(amount, CardStyle::caption(), this->appearance()));
            CardAccessibility::describe(line, QAccessible::StaticText,
                                        row.title + QStringLiteral(", ") + amount);
            m_legendTexts.append({row.title, amount});
            legend->addWidget(line);
        }
        content()->addLayout(legend);
    }

    content()->addWidget(new CardDivider(this->appearance()));
    if (const auto freeable = freeableText(breakdown)) {
        m_freeable = new CardParagraph(*freeable, CardStyle::caption(), this->appearance());
        content()->addWidget(m_freeable);
    }
    m_measured = new CardParagraph(measuredText(breakdown, now), CardStyle::caption(), this->appearance());
    content()->addWidget(m_measured);
    if (openBranches) {
        m_linkButton =
            new CardLinkButton(QStringLiteral("Open Storage in Branches\u2026"), this->appearance());
        connect(m_linkButton, &CardLinkButton::clicked, this, [openBranches] { openBranches(); });
        content()->addWidget(m_linkButton, 0, Qt::AlignLeft);
    }
    fitHeight();
}

void StorageCard::paintStill(QPainter& painter, ColorScheme) {
    if (!m_bar)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(m_bar->mapTo(this, QPoint(0, 0)), m_bar->size());
    QPainterPath capsule;
    capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    painter.setClipPath(capsule);
    const QList<double> widths = blockWidths(m_rows, m_disk ? m_disk->totalBytes : 0, bar.width());
    double x = bar.left();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        QColor colour = m_rows[i].color;
        colour.setAlphaF(m_rows[i].id == QLatin1String("free") ? 0.35f : 0.85f);
        painter.fillRect(QRectF(x, bar.top(), widths[i], bar.height()), colour);
        x += widths[i] + 1;
    }
    painter.setClipping(false);
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < m_rows.size() && i < m_dots.size(); ++i) {
        painter.setBrush(m_rows[i].color);
        painter.drawEllipse(QRectF(m_dots[i]->mapTo(this, QPoint(0, 0)), m_dots[i]->size()));
    }
    painter.restore();
}

} // namespace tallix
