#include "ui/drawing/FittedScroll.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

namespace tallix {

FittedScroll::FittedScroll(int cap, QWidget* parent) : QScrollArea(parent), m_cap(cap) {
    setWidgetResizable(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FittedScroll::heightForWidth(int width) const {
    const int frame = 2 * frameWidth();
    const QWidget* content = widget();
    if (!content || content->isHidden())
        return frame;
    int inner = width - frame;
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
        inner -= verticalScrollBar()->sizeHint().width();
    const int needed = content->hasHeightForWidth() ? content->heightForWidth(std::max(inner, 0))
                                                    : content->sizeHint().height();
    return std::min(std::max(needed, content->minimumSizeHint().height()) + frame, m_cap);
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

bool FittedScroll::event(QEvent* event) {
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
