#include "ui/drawing/FittedScroll.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace tallix {

FittedScroll::FittedScroll(int cap, QWidget* parent) : QScrollArea(parent), m_cap(cap) {
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FittedScroll::contentHeight(int width) const {
    const QWidget* content = widget();
    if (!content || content->isHidden())
        return 0;
    const int inner = std::max(width - 2 * frameWidth(), 0);
    const int needed =
        content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
    return std::max(needed, content->minimumSizeHint().height());
}

int FittedScroll::heightForWidth(int width) const {
    return std::min(contentHeight(width) + 2 * frameWidth(), m_cap);
}

int FittedScroll::shownHeight() const {
    return heightForWidth(testAttribute(Qt::WA_Resized) ? width() : QScrollArea::sizeHint().width());
}

QSize FittedScroll::sizeHint() const {
    return QSize(QScrollArea::sizeHint().width(), shownHeight());
}

QSize FittedScroll::minimumSizeHint() const {
    return QSize(QScrollArea::minimumSizeHint().width(), shownHeight());
}

void FittedScroll::fitBar() {
    // Decided here at the area's full width, not left to the scroll area: beside a bar it once
    // showed, a text can wrap to a line more than the area holds, and the bar would stay on
    // beside text that fits.
    const bool scrolls = contentHeight(width()) + 2 * frameWidth() > m_cap;
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
}

bool FittedScroll::event(QEvent* event) {
    if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
        fitBar();
    // The content lies in the viewport, which has no layout: when the content asks for another
    // height, Qt only fits it to the viewport (this request), and the layouts above would keep
    // the area's height. Compared with the height the area has: a hint read meanwhile may
    // already give the new one while the layouts above still hold the old.
    if (event->type() == QEvent::LayoutRequest && testAttribute(Qt::WA_Resized) &&
        heightForWidth(width()) != height())
        updateGeometry();
    return QScrollArea::event(event);
}

} // namespace tallix
