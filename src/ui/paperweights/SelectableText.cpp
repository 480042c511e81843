#include "ui/paperweights/SelectableText.h"

#include <QResizeEvent>

namespace tallix {

SelectableText::SelectableText(const QString& text, const QFont& font, int maxLines, Qt::TextElideMode elide,
                               QWidget* parent)
    : QLabel(parent), m_block(text, font, maxLines, elide) {
    setFont(font);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(m_block.lines(std::max(width(), 1)).join(QLatin1Char('\n')));
}

void SelectableText::setColour(const QColor& colour) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
}

int SelectableText::heightForWidth(int width) const {
    return m_block.height(width);
}

QSize SelectableText::sizeHint() const {
    return QSize(m_block.naturalWidth(), m_block.lineHeight());
}

QSize SelectableText::minimumSizeHint() const {
    return QSize(0, m_block.lineHeight());
}

void SelectableText::resizeEvent(QResizeEvent* event) {
    const QString shown = m_block.lines(event->size().width()).join(QLatin1Char('\n'));
    if (shown != text())
        setText(shown);
    QLabel::resizeEvent(event);
}

} // namespace tallix
