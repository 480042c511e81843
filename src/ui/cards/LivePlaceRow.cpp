#include "ui/cards/LivePlaceRow.h"
#include "core/domain/AIToolDescriptor.h"
#include "core/format/Formatting.h"
#include "core/livework/LiveWorkText.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/cards/CardStyle.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/SymbolIcon.h"
#include "ui/rail/AgentPhaseStyle.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tallix {

namespace {

constexpr double symbolSize = 9;
constexpr double gap = 5;
constexpr double lineSpacing = 2;
constexpr double dotSize = 7;

QFont headerFont() {
    return CardStyle::monospacedCaption(QFont::Medium);
}

} // namespace

QString LivePlaceRow::sessionText(const LiveSessionWork& first, bool showsTool) {
    QStringList parts;
    if (showsTool)
        parts.append(AIToolDescriptor::descriptor(first.toolID).name);
    parts.append(AgentPhaseStyle::title(first.phase));
    if (LiveWorkText::branchLine(first))
        parts.append(first.title);
    return parts.join(QStringLiteral(" \u00B7 "));
}

LivePlaceRow::Lines LivePlaceRow::lines(const LiveWorkPlace& place, bool showsTool) {
    Lines lines;
    if (place.sessions.isEmpty())
        return lines;
    const LiveSessionWork& first = place.sessions.first();
    const std::optional<QString> branch = LiveWorkText::branchLine(first);
    lines.symbol = branch ? QStringLiteral("arrow.triangle.branch") : QStringLiteral("folder");
    lines.header = branch.value_or(first.title);
    const quint64 bytes = LiveWorkSummary::total(place.processes());
    if (bytes > 0)
        lines.memory = Formatting::memoryCount(bytes);
    lines.detail = LiveWorkText::detailLine(place);
    lines.sessionText = sessionText(first, showsTool);
    lines.moreSessions = place.sessions.size() - 1;
    lines.phaseColour = AgentPhaseStyle::statusColor(first.phase);
    return lines;
}

LivePlaceRow::LivePlaceRow(const LiveWorkPlace& place, bool showsTool, AppearanceSource* appearance,
                           QWidget* parent)
    : QWidget(parent), m_lines(lines(place, showsTool)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(CardStyle::caption());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QStringList spoken{m_lines.header};
    if (m_lines.memory)
        spoken.append(*m_lines.memory);
    if (!m_lines.detail.isEmpty())
        spoken.append(m_lines.detail);
    spoken.append(m_lines.sessionText);
    if (m_lines.moreSessions > 0)
        spoken.append(QStringLiteral("and ") +
                      Formatting::counted(m_lines.moreSessions, "more session", "more sessions"));
    CardAccessibility::describe(this, QAccessible::StaticText, spoken.join(QStringLiteral(", ")));
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
}

double LivePlaceRow::lineHeight() const {
    return std::ceil(std::max(QFontMetricsF(font()).height(), QFontMetricsF(headerFont()).height()));
}

QSize LivePlaceRow::sizeHint() const {
    const int lineCount = m_lines.detail.isEmpty() ? 2 : 3;
    const double height = lineCount * lineHeight() + (lineCount - 1) * lineSpacing;
    const QFontMetricsF caption(font());
    double width = symbolSize + gap + QFontMetricsF(headerFont()).horizontalAdvance(m_lines.header);
    if (m_lines.memory)
        width += 6 + caption.horizontalAdvance(*m_lines.memory);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QSize LivePlaceRow::minimumSizeHint() const {
    return QSize(60, sizeHint().height());
}

LivePlaceRow::Layout LivePlaceRow::layoutFor(double width) const {
    const QFontMetricsF caption(font());
    const double line = lineHeight();
    Layout layout;
    double y = 0;
    layout.symbol = QRectF(0, y + (line - symbolSize) / 2, symbolSize, symbolSize);
    double right = width;
    if (m_lines.memory) {
        const double memoryWidth = std::ceil(caption.horizontalAdvance(*m_lines.memory));
        layout.memory = QRectF(width - memoryWidth, y, memoryWidth, line);
        right = layout.memory.left() - 6;
    }
    layout.header = QRectF(symbolSize + gap, y, std::max(0.0, right - symbolSize - gap), line);
    y += line + lineSpacing;
    if (!m_lines.detail.isEmpty()) {
        layout.detail = QRectF(0, y, width, line);
        y += line + lineSpacing;
    }
    layout.dot = QRectF(0, y + (line - dotSize) / 2, dotSize, dotSize);
    right = width;
    if (m_lines.moreSessions > 0) {
        const double moreWidth =
            std::ceil(caption.horizontalAdvance(QStringLiteral("+") + QString::number(m_lines.moreSessions)));
        layout.more = QRectF(width - moreWidth, y, moreWidth, line);
        right = layout.more.left() - 4;
    }
    layout.session = QRectF(dotSize + gap, y, std::max(0.0, right - dotSize - gap), line);
    return layout;
}

QStringList LivePlaceRow::shownTexts() const {
    const Layout layout = layoutFor(width());
    const QFontMetricsF caption(font());
    return {QFontMetricsF(headerFont()).elidedText(m_lines.header, Qt::ElideMiddle, layout.header.width()),
            caption.elidedText(m_lines.detail, Qt::ElideMiddle, layout.detail.width()),
            caption.elidedText(m_lines.sessionText, Qt::ElideRight, layout.session.width())};
}

void LivePlaceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = m_appearance->colorScheme();
    const QColor primary = SystemColors::primary(scheme);
    const QColor secondary = SystemColors::secondary(scheme);
    const Layout layout = layoutFor(width());
    const QStringList texts = shownTexts();
    const int oneLine = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    SymbolIcon::paint(painter, layout.symbol, m_lines.symbol, secondary);
    painter.setFont(headerFont());
    painter.setPen(primary);
    painter.drawText(layout.header, oneLine, texts[0]);
    painter.setFont(font());
    if (m_lines.memory)
        painter.drawText(layout.memory, oneLine, *m_lines.memory);
    if (!m_lines.detail.isEmpty()) {
        painter.setPen(secondary);
        painter.drawText(layout.detail, oneLine, texts[1]);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_lines.phaseColour.value_or(secondary));
    painter.drawEllipse(layout.dot);
    painter.setPen(primary);
    painter.drawText(layout.session, oneLine, texts[2]);
    if (m_lines.moreSessions > 0) {
        painter.setPen(secondary);
        painter.drawText(layout.more, oneLine, QStringLiteral("+") + QString::number(m_lines.moreSessions));
    }
}

} // namespace tallix
