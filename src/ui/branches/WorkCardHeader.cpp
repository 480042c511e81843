#include "ui/branches/WorkCardHeader.h"
#include "core/branches/WorkCardText.h"
#include "ui/branches/ToolMarks.h"
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/FocusRing.h"
#include "ui/drawing/FoldSpring.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"
#include "ui/icons/FoldChevron.h"
#include "ui/paperweights/PaperweightRowBar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>

namespace tallix {

namespace {

constexpr double rowSpacing = 3;
constexpr double chevronGap = 6;
constexpr double dotSize = 7;

quint64 textsMadeSoFar = 0;

} // namespace

WorkCardHeader::WorkCardHeader(AppearanceSource* appearance, QWidget* parent)
    : QAbstractButton(parent), m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
    rebuildRows();
    describe();
}

void WorkCardHeader::setContent(Content content, bool animated) {
    if (content == m_content)
        return;
    const bool foldChanged = content.isExpanded != m_content.isExpanded;
    m_content = std::move(content);
    if (foldChanged) {
        if (m_turning) {
            m_turning->stop();
            m_turning->deleteLater();
        }
        m_turning = FoldSpring::animate(this, animated ? m_appearance : nullptr, m_turn,
                                        m_content.isExpanded ? 1.0 : 0.0, [this](const QVariant& value) {
                                            m_turn = value.toDouble();
                                            update();
                                        });
    }
    rebuildRows();
    describe();
    updateGeometry();
    update();
}

void WorkCardHeader::rebuildRows() {
    // A line whose text is as before keeps its block, and with it the lines laid out at the
    // widths asked about: a card updated for its size or age shapes only the text that changed.
    QList<Row> before = std::exchange(m_rows, {});
    const auto append = [this, &before](Line line, TextBlock text) {
        const auto kept = std::find_if(before.begin(), before.end(),
                                       [&](const Row& row) { return row.line == line && row.text == text; });
        if (kept != before.end())
            text = std::move(kept->text);
        else if (!text.isEmpty())
            ++textsMadeSoFar;
        m_rows.append({line, std::move(text), {}, 0});
    };
    m_laidOutWidth = -1;
    m_heights.fill({-1, 0});
    m_marks = ToolMarks::descriptors(m_content.tools);
    if (m_content.running)
        append(Line::running, TextBlock(*m_content.running, TextStyle::caption()));
    append(Line::title, TextBlock(m_content.title, TextStyle::headline(), m_content.isExpanded ? 4 : 2));
    append(Line::bar, TextBlock());
    if (m_content.cache)
        append(Line::cache, TextBlock(*m_content.cache, TextStyle::caption(), 2));
    append(Line::repository, TextBlock(m_content.repository, TextStyle::monospaced(), 1, Qt::ElideMiddle));
    if (m_content.reason)
        append(Line::reason, TextBlock(m_content.reason->text, TextStyle::caption(QFont::DemiBold), 2));
    append(Line::meta, TextBlock(m_content.meta, TextStyle::caption()));
}

quint64 WorkCardHeader::textsMade() {
    return textsMadeSoFar;
}

void WorkCardHeader::layOut(int width) const {
    if (width == m_laidOutWidth)
        return;
    m_laidOutWidth = width;
    const int column = std::max(1, int(width - chevronGap - FoldChevron::side));
    double y = 0;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        double height = 0;
        double top = y;
        switch (row.line) {
        case Line::running:
            height = std::max<double>(row.text.lineHeight(), dotSize) + 1;
            break;
        case Line::bar:
            height = PaperweightRowBar::barHeight + 4;
            break;
        case Line::meta:
            top += 1;
            height = std::max<double>(row.text.lineHeight(), ToolMarks::iconSize) + 1;
            break;
        default:
            height = row.text.height(column);
            break;
        }
        row.height = height;
        row.rect = QRectF(0, top, column, height - (row.line == Line::meta ? 1 : 0));
        y += height + (i + 1 < m_rows.size() ? rowSpacing : 0);
    }
    m_height = std::max(int(std::ceil(y)), FoldChevron::side);
}

int WorkCardHeader::heightForWidth(int width) const {
    for (const auto& [known, height] : m_heights)
        if (known == width && width >= 0)
            return height;
    layOut(width);
    m_heights[m_nextHeight] = {width, m_height};
    m_nextHeight = (m_nextHeight + 1) % int(m_heights.size());
    return m_height;
}

QSize WorkCardHeader::sizeHint() const {
    const int width = 320;
    return QSize(width, heightForWidth(width));
}

QSize WorkCardHeader::minimumSizeHint() const {
    return QSize(FoldChevron::side * 3, FoldChevron::side);
}

QList<WorkCardHeader::Line> WorkCardHeader::lines() const {
    QList<Line> shown;
    for (const Row& row : m_rows)
        shown.append(row.line);
    return shown;
}

QString WorkCardHeader::text(Line line) const {
    for (const Row& row : m_rows)
        if (row.line == line)
            return row.text.text();
    return {};
}

QRectF WorkCardHeader::lineRect(Line line) const {
    layOut(width());
    for (const Row& row : m_rows)
        if (row.line == line)
            return row.rect;
    return {};
}

void WorkCardHeader::describe() {
    QStringList parts{m_content.title};
    if (m_content.running)
        parts.append(*m_content.running);
    parts.append(m_content.repository);
    if (m_content.reason)
        parts.append(m_content.reason->text);
    if (!m_content.tools.isEmpty())
        parts.append(WorkCardText::toolMarksLabel(m_content.tools));
    if (!m_content.meta.isEmpty())
        parts.append(m_content.meta);
    CardAccessibility::describe(this, QAccessible::Button, parts.join(QStringLiteral(", ")),
                                m_content.isExpanded ? QStringLiteral("Unfolded") : QStringLiteral("Folded"),
                                m_content.isExpanded ? QStringLiteral("Hides the details")
                                                     : QStringLiteral("Shows what it holds"));
}

bool WorkCardHeader::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QAbstractButton::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    layOut(width());
    std::optional<QString> tip;
    for (const Row& row : std::as_const(m_rows)) {
        if (!row.rect.contains(help->pos()))
            continue;
        if (row.line == Line::cache)
            tip = row.text.text();
        else if (row.line == Line::meta)
            tip = ToolMarks::nameAt(help->pos().x() - row.rect.left(), m_marks);
        if (!tip && row.line != Line::bar && row.text.isCut(int(row.rect.width())))
            tip = row.text.text();
        if (!tip && row.line == Line::meta && !m_content.meta.isEmpty()) {
            const double metaLeft = ToolMarks::width(m_marks.size()) + (m_marks.isEmpty() ? 0 : 5);
            TextBlock meta(m_content.meta, TextStyle::caption());
            if (meta.isCut(int(row.rect.width() - metaLeft)))
                tip = m_content.meta;
        }
        break;
    }
    if (tip)
        QToolTip::showText(help->globalPos(), PlainToolTip::markup(*tip), this);
    else
        QToolTip::hideText();
    return true;
}

void WorkCardHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    layOut(width());
    const ColorScheme scheme = m_appearance->colorScheme();
    const QColor secondary = SystemColors::secondary(scheme);
    for (const Row& row : std::as_const(m_rows)) {
        const QRectF& r = row.rect;
        switch (row.line) {
        case Line::running: {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(SystemColors::blue(scheme));
            const double middle = r.top() + (r.height() - 1) / 2;
            painter.drawEllipse(QRectF(r.left(), middle - dotSize / 2, dotSize, dotSize));
            painter.restore();
            const double left = r.left() + dotSize + 6;
            const TextBlock line(row.text.text(), row.text.font());
            line.paint(painter, QPointF(left, middle - line.lineHeight() / 2.0), int(r.width() - dotSize - 6),
                       secondary);
            break;
        }
        case Line::title:
            row.text.paint(painter, r.topLeft(), int(r.width()), SystemColors::primary(scheme));
            break;
        case Line::bar:
            PaperweightRowBar::paint(painter,
                                     QRectF(r.left(), r.top() + 2, r.width(), PaperweightRowBar::barHeight),
                                     m_content.share, m_content.barColour);
            break;
        case Line::cache:
        case Line::repository:
            row.text.paint(painter, r.topLeft(), int(r.width()), secondary);
            break;
        case Line::reason:
            row.text.paint(painter, r.topLeft(), int(r.width()),
                           SystemColors::tintedText(m_content.reason && m_content.reason->isLoss
                                                        ? SystemColors::red(scheme)
                                                        : SystemColors::orange(scheme),
                                                    scheme));
            break;
        case Line::meta: {
            const double middle = r.top() + r.height() / 2;
            ToolMarks::paint(painter, r.left(), middle, m_marks, scheme);
            const double left = r.left() + ToolMarks::width(m_marks.size()) + (m_marks.isEmpty() ? 0 : 5);
            TextBlock meta(m_content.meta, TextStyle::caption());
            meta.paint(painter, QPointF(left, middle - meta.lineHeight() / 2.0), int(r.right() - left),
                       secondary);
            break;
        }
        }
    }
    FoldChevron::paint(painter, QRectF(width() - FoldChevron::side, 0, FoldChevron::side, FoldChevron::side),
                       m_turn, scheme);
    if (FocusRing::shows(this))
        FocusRing::paint(painter, QRectF(rect()), 4, FocusRing::colour(scheme));
}

} // namespace tallix
