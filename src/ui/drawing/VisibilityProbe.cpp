#include "ui/drawing/VisibilityProbe.h"

#include <QEvent>
#include <QGuiApplication>

namespace tallix {

VisibilityProbe::VisibilityProbe(QWidget* widget) : QObject(widget), m_widget(widget) {
    widget->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &VisibilityProbe::refresh);
    watchWindow();
    refresh();
}

VisibilityProbe::~VisibilityProbe() {
    m_stopped = true;
    if (m_topLevel)
        m_topLevel->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

bool VisibilityProbe::isVisibleNow() const {
    if (m_stopped || !m_widget || !m_widget->isVisible())
        return false;
    const QWidget* top = m_widget->window();
    if (top->isMinimized())
        return false;
    const QWindow* window = top->windowHandle();
    if (!window || !window->isExposed() || window->visibility() == QWindow::Minimized)
        return false;
    if (QGuiApplication::applicationState() == Qt::ApplicationHidden)
        return false;
    return !m_widget->visibleRegion().isEmpty();
}

void VisibilityProbe::refresh() {
    publish(isVisibleNow());
}

void VisibilityProbe::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    disconnect(qGuiApp, nullptr, this, nullptr);
    if (m_widget)
        m_widget->removeEventFilter(this);
    if (m_topLevel)
        m_topLevel->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    publish(false);
}

// The widget's top-level and its platform window can change (reparenting, a window made on
// first show), so the filters follow them.
void VisibilityProbe::watchWindow() {
    if (m_stopped || !m_widget)
        return;
    QWidget* top = m_widget->window();
    if (top != m_topLevel) {
        if (m_topLevel)
            m_topLevel->removeEventFilter(this);
        m_topLevel = top;
        if (top != m_widget)
            top->installEventFilter(this);
    }
    QWindow* window = top->windowHandle();
    if (window != m_window) {
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window)
            window->installEventFilter(this);
    }
}

bool VisibilityProbe::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Close:
        // The window goes; whatever its state says until it does.
        if (watched == m_topLevel)
            publish(false);
        break;
    case QEvent::ParentChange:
    case QEvent::WinIdChange:
    case QEvent::Show:
    case QEvent::PlatformSurface:
        watchWindow();
        refresh();
        break;
    case QEvent::Hide:
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void VisibilityProbe::publish(bool visible) {
    if (m_pending == visible)
        return;
    m_pending = visible;
    const quint64 generation = ++m_deliveryGeneration;
    // One turn later, and only the newest: quick flips deliver their last value.
    QMetaObject::invokeMethod(
        this,
        [this, generation, visible] {
            if (generation != m_deliveryGeneration || m_delivered == visible)
                return;
            m_delivered = visible;
            emit visibilityChanged(visible);
        },
        Qt::QueuedConnection);
}

} // namespace tallix
