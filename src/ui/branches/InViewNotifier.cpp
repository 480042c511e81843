#include "ui/branches/InViewNotifier.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>

namespace tallix {

InViewNotifier::InViewNotifier(QWidget* watched) : QObject(watched), m_watched(watched) {
    watched->installEventFilter(this);
    watchAncestors();
    scheduleCheck();
}

bool InViewNotifier::showsAnyPixel(const QWidget* widget) {
    if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return false;
    // Clip the widget's rectangle by every parent up to the window.
    QRect shown = widget->rect();
    const QWidget* child = widget;
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        shown = shown.translated(child->pos()).intersected(parent->rect());
        if (shown.isEmpty())
            return false;
        if (parent->isWindow())
            break;
        child = parent;
    }
    return true;
}

void InViewNotifier::watchAncestors() {
    for (const auto& ancestor : std::as_const(m_ancestors))
        if (ancestor)
            ancestor->removeEventFilter(this);
    m_ancestors.clear();
    if (!m_watched)
        return;
    for (QWidget* parent = m_watched->parentWidget(); parent; parent = parent->parentWidget()) {
        parent->installEventFilter(this);
        m_ancestors.append(parent);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
            for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                connect(bar, &QScrollBar::valueChanged, this, &InViewNotifier::scheduleCheck,
                        Qt::UniqueConnection);
        }
        if (parent->isWindow())
            break;
    }
}

bool InViewNotifier::eventFilter(QObject* object, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        // Some link of the chain moved: watch the new one.
        QMetaObject::invokeMethod(this, &InViewNotifier::watchAncestors, Qt::QueuedConnection);
        scheduleCheck();
        break;
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        scheduleCheck();
        break;
    default:
        break;
    }
    return QObject::eventFilter(object, event);
}

void InViewNotifier::scheduleCheck() {
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    QMetaObject::invokeMethod(this, &InViewNotifier::check, Qt::QueuedConnection);
}

void InViewNotifier::check() {
    m_checkScheduled = false;
    const bool inView = showsAnyPixel(m_watched);
    if (inView == m_inView)
        return;
    m_inView = inView;
    if (inView)
        emit cameIntoView();
}

} // namespace tallix
