#include "ui/cards/QuotaDetailCard.h"
#include "core/domain/AIToolDescriptor.h"
#include "core/format/Formatting.h"
#include "core/usage/ResetDateText.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/CardLabel.h"
#include "ui/cards/CardLinkButton.h"
#include "ui/cards/CardStyle.h"
#include "ui/cards/LiveSessionList.h"
#include "ui/cards/QuotaProgressBar.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/AIToolIcon.h"
#include "ui/rail/SeverityStyle.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tallix {

namespace {

// The plan as a small capsule beside the header.
class PlanBadge : public QWidget {
  public:
    PlanBadge(QString text, AppearanceSource* appearance, QWidget* parent = nullptr)
        : QWidget(parent), m_text(std::move(text)), m_appearance(appearance) {
        QFont f = CardStyle::caption(QFont::Medium);
        setFont(f);
        setAttribute(Qt::WA_TranslucentBackground);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(m_text) + 16, metrics.height() + 6);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme scheme = m_appearance->colorScheme();
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(SystemColors::primary(scheme), 0.1));
        const QRectF r = QRectF(rect());
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.setPen(SystemColors::secondary(scheme));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
    }

  private:
    QString m_text;
    AppearanceSource* m_appearance;
};

} // namespace

QuotaDetailCard::QuotaDetailCard(QuotaSnapshot snapshot, QList<LiveSessionWork> work, quint64 memoryBytes,
                                 ArrowEdge arrowEdge, double arrowOffset, std::function<void()> openBranches,
                                 std::optional<QImage> toolPicture, AppearanceSource* appearance,
                                 QWidget* parent)
    : DetailCardView(cardWidth(!work.isEmpty()), tallix::lowestSeverity(snapshot) == QuotaSeverity::critical,
                     appearance, parent),
      m_snapshot(std::move(snapshot)), m_tool(AIToolDescriptor::descriptor(m_snapshot)),
      m_toolPicture(std::move(toolPicture)) {
    setArrow(arrowEdge, arrowOffset);
    addHeader();
    const QuotaWindowSnapshot primary = m_snapshot.primaryWindow();
    addWindow(primary.typeTag(), primary, quotaSeverity(m_snapshot.remainingPercent));
    if (const auto& secondary = m_snapshot.secondaryWindow) {
        addDivider();
        addWindow(secondary->typeTag(), *secondary, quotaSeverity(secondary->remainingPercent));
    }
    if (!work.isEmpty() || memoryBytes != 0)
        addWork(work, memoryBytes, openBranches);
    fitHeight();
}

QuotaSeverity QuotaDetailCard::lowestSeverity() const {
    return tallix::lowestSeverity(m_snapshot);
}

QString QuotaDetailCard::capitalizedWords(const QString& text) {
    QString result = text.toLower();
    bool startOfWord = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            startOfWord = true;
        } else if (startOfWord) {
            c = c.toUpper();
            startOfWord = false;
        }
    }
    return result;
}

std::optional<QString> QuotaDetailCard::planBadgeText(const std::optional<QString>& planType) {
    if (!planType || planType->isEmpty())
        return std::nullopt;
    return QStringLiteral("Plan ") + capitalizedWords(*planType);
}

void QuotaDetailCard::addHeader() {
    auto* header = new QHBoxLayout();
    header->setSpacing(9);
    // The icon is drawn with the card's still parts.
    m_iconSpot = new QWidget();
    m_iconSpot->setFixedSize(30, 30);
    header->addWidget(m_iconSpot, 0, Qt::AlignVCenter);

    auto* names = new QVBoxLayout();
    names->setSpacing(1);
    names->addWidget(new CardLabel(m_tool.name, CardStyle::headline(), appearance()));
    auto* limit = new CardLabel(m_snapshot.displayName, CardStyle::caption(), appearance());
    limit->setTone(CardLabel::Tone::secondary);
    names->addWidget(limit);
    header->addLayout(names, 1);

    m_badgeText = planBadgeText(m_snapshot.planType);
    if (m_badgeText) {
        header->addSpacing(8);
        auto* badge = new PlanBadge(*m_badgeText, appearance());
        CardAccessibility::describe(badge, QAccessible::StaticText, QStringLiteral("Plan"),
                                    capitalizedWords(*m_snapshot.planType));
        header->addWidget(badge, 0, Qt::AlignVCenter);
    }
    content()->addLayout(header);
}

void QuotaDetailCard::addWindow(const QString& title, const QuotaWindowSnapshot& window,
                                QuotaSeverity severity) {
    auto* block = new QVBoxLayout();
    block->setSpacing(6);

    auto* top = new QHBoxLayout();
    top->setSpacing(0);
    auto* titleLabel = new CardLabel(title, CardStyle::caption(QFont::DemiBold), appearance());
    titleLabel->setColor([severity](ColorScheme scheme) {
        return SystemColors::tintedText(SeverityStyle::severityColor(severity, scheme), scheme);
    });
    top->addWidget(titleLabel, 1);
    const QString remaining =
        Formatting::wholePercent(window.remainingPercent) + QStringLiteral("% remaining");
    top->addWidget(new CardLabel(remaining, CardStyle::caption(), appearance()));
    block->addLayout(top);

    auto* bar = new QuotaProgressBar(window.remainingPercent, severity);
    m_bars.append(bar);
    block->addWidget(bar);

    auto* resets = new QHBoxLayout();
    resets->setSpacing(8);
    resets->addWidget(new CardLabel(QStringLiteral("Resets"), CardStyle::caption(), appearance()));
    resets->addStretch();
    const QString date = ResetDateText::format(window.resetAt);
    auto* dateLabel = new CardLabel(date, CardStyle::caption(), appearance());
    dateLabel->setTone(CardLabel::Tone::secondary);
    resets->addWidget(dateLabel);
    block->addLayout(resets);

    m_windowTexts.append({title, remaining, date});
    content()->addLayout(block);
}

void QuotaDetailCard::addWork(const QList<LiveSessionWork>& work, quint64 memoryBytes,
                              const std::function<void()>& openBranches) {
    addDivider();
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    m_workTitle = new CardLabel(work.isEmpty() ? QStringLiteral("Memory") : QStringLiteral("Working now"),
                                CardStyle::caption(QFont::DemiBold), appearance());
    line->addWidget(m_workTitle);
    line->addStretch();
    if (memoryBytes != 0) {
        m_memoryLabel =
            new CardLabel(Formatting::memoryCount(memoryBytes), CardStyle::caption(), appearance());
        line->addWidget(m_memoryLabel);
    }
    content()->addLayout(line);
    if (work.isEmpty())
        return;
    m_sessionList = new LiveSessionList(work, 4, false, appearance());
    content()->addWidget(m_sessionList);
    if (openBranches) {
        m_linkButton = new CardLinkButton(QStringLiteral("All branches and worktrees\u2026"), appearance());
        connect(m_linkButton, &CardLinkButton::clicked, this, [openBranches] { openBranches(); });
        content()->addWidget(m_linkButton, 0, Qt::AlignLeft);
    }
}

void QuotaDetailCard::addDivider() {
    content()->addWidget(new CardDivider(appearance()));
    ++m_dividerCount;
}

void QuotaDetailCard::paintStill(QPainter& painter, ColorScheme scheme) {
    AIToolIcon::paint(painter, QRectF(m_iconSpot->mapTo(this, QPoint(0, 0)), m_iconSpot->size()), m_tool,
                      m_toolPicture,
                      AIToolIcon::Style{SystemColors::primary(scheme), false, std::nullopt,
                                        SystemColors::windowBackground(scheme)});
    for (QuotaProgressBar* bar : std::as_const(m_bars)) {
        const QRectF rect(bar->mapTo(this, QPoint(0, 0)), bar->size());
        QuotaProgressBar::paint(painter, rect, bar->remainingPercent(), bar->severity(), scheme);
    }
}

} // namespace tallix
