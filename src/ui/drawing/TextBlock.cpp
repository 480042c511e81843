#include "ui/drawing/TextBlock.h"

#include <cmath>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace tallix {

namespace {

QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    return text;
}

} // namespace

TextBlock::TextBlock(QString text, QFont font, int maxLines, Qt::TextElideMode elide)
    : m_text(std::move(text)), m_font(std::move(font)), m_maxLines(maxLines), m_elide(elide) {}

int TextBlock::lineHeight() const {
    return QFontMetrics(m_font).lineSpacing();
}

int TextBlock::naturalWidth() const {
    // Rounded up: the rounded advance can fall short of the text's real width, which then
    // does not fit its own natural width and is cut.
    return int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(oneLine(m_text))));
}

void TextBlock::layOut(int width) const {
    if (width == m_width)
        return;
    m_width = width;
    m_lines.clear();
    m_cut = false;
    if (m_text.isEmpty())
        return;
    const QFontMetrics metrics(m_font);
    const int available = std::max(width, 1);
    if (m_maxLines == 1) {
        const QString line = oneLine(m_text);
        const QString shown = metrics.elidedText(line, m_elide, available);
        m_cut = shown != line;
        m_lines.append(shown);
        return;
    }
    QString text = m_text;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(available);
        if (m_maxLines > 0 && m_lines.size() == m_maxLines - 1) {
            // The last line allowed: whatever is left, cut to fit.
            const QString rest = oneLine(text.mid(line.textStart()).trimmed());
            const QString shown = metrics.elidedText(rest, m_elide, available);
            m_cut = shown != rest;
            m_lines.append(shown);
            break;
        }
        m_lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
}

const QStringList& TextBlock::lines(int width) const {
    layOut(width);
    return m_lines;
}

int TextBlock::height(int width) const {
    for (const Height& known : m_heights)
        if (known.width == width)
            return known.height;
    const QStringList& shown = lines(width);
    int height = 0;
    if (!shown.isEmpty()) {
        // The last line ends where its lowest glyph does when that lies below the line spacing:
        // a small font's underscore is drawn under its descent.
        const double ink =
            QFontMetrics(m_font).ascent() + QFontMetricsF(m_font).tightBoundingRect(shown.last()).bottom();
        height = int(shown.size() - 1) * lineHeight() + std::max(lineHeight(), int(std::ceil(ink)));
    }
    m_heights[m_nextHeight] = {width, height};
    m_nextHeight = (m_nextHeight + 1) % int(m_heights.size());
    return height;
}

bool TextBlock::isCut(int width) const {
    layOut(width);
    return m_cut;
}

void TextBlock::paint(QPainter& painter, const QPointF& topLeft, int width, const QColor& colour) const {
    const QStringList& shown = lines(width);
    if (shown.isEmpty())
        return;
    const QFontMetrics metrics(m_font);
    painter.save();
    painter.setFont(m_font);
    painter.setPen(colour);
    double y = topLeft.y() + metrics.ascent();
    for (const QString& line : shown) {
        // A string drawn at a point is never taken for markup.
        painter.drawText(QPointF(topLeft.x(), y), line);
        y += metrics.lineSpacing();
    }
    painter.restore();
}

} // namespace tallix
