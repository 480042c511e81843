#include "ui/main/MainQuotaTool.h"

#include "core/domain/AIToolDescriptor.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/main/MainTypeScale.h"
#include "ui/main/QuotaWindowLine.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tallix {

namespace {

// Inside the card's rounded box.
constexpr int boxInset = 8;
constexpr int contentMargin = 4;

// A reading's name: one line, cut at its end, the whole name as its help.
QLabel* captionLabel(const QString& text) {
    auto* label = new ElidingLabel;
    label->setFullText(text);
    label->setFont(MainTypeScale::caption());
    SettingsStyle::tint(label, SettingsStyle::Tint::secondary);
    PlainToolTip::set(label, text);
    label->setObjectName(QStringLiteral("readingName"));
    return label;
}

QuotaWindowSnapshot primaryWindow(const QuotaSnapshot& snapshot) {
    QuotaWindowSnapshot window;
    window.usedPercent = snapshot.usedPercent;
    window.remainingPercent = snapshot.remainingPercent;
    window.resetAt = snapshot.resetAt;
    window.windowDurationMinutes = snapshot.windowDurationMinutes;
    return window;
}

} // namespace

MainQuotaTool::MainQuotaTool(QList<QuotaSnapshot> snapshots, QWidget* parent)
    : QFrame(parent), m_snapshots(std::move(snapshots)) {
    setObjectName(QStringLiteral("usageCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(boxInset, boxInset, boxInset, boxInset);
    outer->setSpacing(0);
    if (m_snapshots.isEmpty())
        return;

    m_content = new QWidget;
    outer->addWidget(m_content, 0, Qt::AlignTop);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(contentMargin, contentMargin, contentMargin, contentMargin);
    stack->setSpacing(8);

    const AIToolDescriptor descriptor = AIToolDescriptor::descriptor(m_snapshots.first());
    const bool single = m_snapshots.size() == 1;

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* symbol = new SymbolView(descriptor.systemImage, 16, SettingsStyle::Tint::secondary);
    symbol->setAccessibleName(QString());
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* name = new ElidingLabel;
    name->setFullText(descriptor.name);
    name->setFont(MainTypeScale::semibold(MainTypeScale::callout()));
    name->setObjectName(QStringLiteral("toolName"));
    names->addWidget(name);
    if (single)
        names->addWidget(captionLabel(m_snapshots.first().displayName));
    header->addLayout(names, 1);
    stack->addLayout(header);

    QList<QuotaWindowLine*> lines;
    for (const QuotaSnapshot& snapshot : std::as_const(m_snapshots)) {
        auto* row = new QVBoxLayout;
        row->setSpacing(5);
        if (!single)
            row->addWidget(captionLabel(snapshot.displayName));
        lines.append(new QuotaWindowLine(primaryWindow(snapshot), descriptor.name, snapshot.displayName));
        row->addWidget(lines.last());
        if (snapshot.secondaryWindow) {
            lines.append(
                new QuotaWindowLine(*snapshot.secondaryWindow, descriptor.name, snapshot.displayName));
            row->addWidget(lines.last());
        }
        stack->addLayout(row);
    }
    int tagWidth = 0;
    for (const QuotaWindowLine* line : std::as_const(lines))
        tagWidth = std::max(tagWidth, line->tagLabel()->minimumWidth());
    for (QuotaWindowLine* line : std::as_const(lines))
        line->setTagWidth(tagWidth);
}

int MainQuotaTool::naturalContentHeight() const {
    return m_content ? m_content->sizeHint().height() : 0;
}

void MainQuotaTool::setContentHeight(int height) {
    m_contentHeight = height;
    if (m_content)
        m_content->setMinimumHeight(height);
}

void MainQuotaTool::paintEvent(QPaintEvent*) {
    if (m_snapshots.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const ColorScheme scheme = AppearanceSource::shared()->colorScheme();
    painter.setBrush(SystemColors::withOpacity(SystemColors::primary(scheme), 0.05));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

} // namespace tallix
