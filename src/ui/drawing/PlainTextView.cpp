#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/PlainTextAccessible.h"
#include "ui/drawing/PlainToolTip.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

namespace tallix {

PlainTextView::PlainTextView(TextBlock text, Colour colour, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_colour(std::move(colour)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(m_appearance, &AppearanceSource::changed, this, qOverload<>(&QWidget::update));
    PlainTextAccessible::install();
}

void PlainTextView::setText(TextBlock text) {
    if (text == m_text)
        return;
    m_text = std::move(text);
    updateGeometry();
    update();
    PlainTextAccessible::textChanged(this);
}

void PlainTextView::setColour(Colour colour) {
    m_colour = std::move(colour);
    update();
}

QColor PlainTextView::colour() const {
    return m_colour ? m_colour(m_appearance->colorScheme()) : palette().color(QPalette::WindowText);
}

void PlainTextView::setToolTipShowsText(bool always) {
    m_toolTipAlways = always;
}

void PlainTextView::setHelp(const QString& help) {
    m_help = help;
}

int PlainTextView::heightForWidth(int width) const {
    return m_text.height(width);
}

int PlainTextView::shownHeight() const {
    // Before a layout gives it a width, the text on one line.
    return m_text.height(testAttribute(Qt::WA_Resized) ? width() : m_text.naturalWidth());
}

QSize PlainTextView::sizeHint() const {
    return QSize(m_text.naturalWidth(), shownHeight());
}

QSize PlainTextView::minimumSizeHint() const {
    return QSize(0, shownHeight());
}

void PlainTextView::resizeEvent(QResizeEvent* event) {
    // Hints follow the lines at the width the text got: a box sized from them (a scroll area,
    // a stack, a window of fixed width) takes the new height.
    if (event->oldSize().width() != width() &&
        (event->oldSize().width() < 0 || m_text.height(event->oldSize().width()) != m_text.height(width())))
        updateGeometry();
    QWidget::resizeEvent(event);
}

bool PlainTextView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (m_help)
            QToolTip::showText(help->globalPos(), PlainToolTip::markup(*m_help), this);
        else if (m_toolTipAlways || m_text.isCut(width()))
            QToolTip::showText(help->globalPos(), PlainToolTip::markup(m_text.text()), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void PlainTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_text.paint(painter, QPointF(0, 0), width(), colour());
}

} // namespace tallix
