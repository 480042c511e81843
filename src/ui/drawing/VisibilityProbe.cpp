#include "ui/drawing/VisibilityProbe.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>

namespace tallix {

namespace {

// The view showing a proxied widget's scene, preferring one that is visible.
QGraphicsView* viewOf(const QGraphicsProxyWidget* proxy) {
    QGraphicsScene* scene = proxy->scene();
    if (!scene || scene->views().isEmpty())
        return nullptr;
    for (QGraphicsView* view : scene->views())
        if (view->isVisible())
            return view;
    return scene->views().first();
}

// What shows the widget, from it outwards: its top-level and, through a proxy, the view of the
// scene and that view's top-level, and so on; the last is the real window.
QList<QWidget*> hostsOf(QWidget* widget, bool* hiddenProxy = nullptr) {
    QList<QWidget*> hosts;
    QWidget* top = widget->window();
    while (top && !hosts.contains(top)) {
        hosts.append(top);
        const QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
        if (!proxy)
            break;
        QGraphicsView* view = viewOf(proxy);
        if (hiddenProxy && (!proxy->isVisible() || !view || !view->isVisible()))
            *hiddenProxy = true;
        if (!view) {
            top = nullptr;
            break;
        }
        hosts.append(view);
        top = view->window();
    }
    return hosts;
}

// Everything whose geometry or state decides how much of the widget is seen, the widget aside:
// its ancestors up to its top-level and each host with its own ancestors.
QList<QWidget*> watchedOf(QWidget* widget, const QList<QWidget*>& hosts) {
    QList<QWidget*> watched;
    const auto climb = [&watched](QWidget* from) {
        for (QWidget* w = from; w && !watched.contains(w); w = w->parentWidget()) {
            watched.append(w);
            if (w->isWindow())
                break;
        }
    };
    if (!widget->isWindow())
        climb(widget->parentWidget());
    for (QWidget* host : hosts)
        climb(host);
    watched.removeAll(widget);
    return watched;
}

} // namespace

} // namespace tallix

namespace tallix {

QWidget* VisibilityProbe::hostWindow(QWidget* widget) {
    QList<QWidget*> seen;
    QWidget* top = widget->window();
    while (top && !seen.contains(top)) {
        seen.append(top);
        const QGraphicsProxyWidget* proxy = top->graphicsProxyWidget();
        if (!proxy)
            return top;
        const QGraphicsView* view = viewOf(proxy);
        top = view ? view->window() : nullptr;
    }
    return nullptr;
}

VisibilityProbe::VisibilityProbe(QWidget* widget) : QObject(widget), m_widget(widget) {
    widget->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &VisibilityProbe::refresh);
    watchWindow();
    refresh();
}

VisibilityProbe::~VisibilityProbe() {
    m_stopped = true;
    unwatch();
}

void VisibilityProbe::unwatch() {
    for (const QPointer<QWidget>& watched : std::as_const(m_watched))
        if (watched)
            watched->removeEventFilter(this);
    m_watched.clear();
    m_hostWindow = nullptr;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
}

bool VisibilityProbe::isVisibleNow() const {
    if (m_stopped || !m_widget || !m_widget->isVisible())
        return false;
    bool hiddenProxy = false;
    const QList<QWidget*> tops = hostsOf(m_widget, &hiddenProxy);
    if (hiddenProxy || tops.isEmpty())
        return false;
    const QWidget* top = tops.last();
    if (!top->isVisible() || top->isMinimized())
        return false;
    const QWindow* window = top->windowHandle();
    if (!window || !window->isExposed() || window->visibility() == QWindow::Minimized)
        return false;
    if (QGuiApplication::applicationState() == Qt::ApplicationHidden)
        return false;
    return !m_widget->visibleRegion().isEmpty();
}

void VisibilityProbe::refresh() {
    // A widget moved into a scene tells nothing of it; its next event brings the new hosts.
    watchWindow();
    publish(isVisibleNow());
}

void VisibilityProbe::stop() {
    if (m_stopped)
        return;
    m_stopped = true;
    disconnect(qGuiApp, nullptr, this, nullptr);
    if (m_widget)
        m_widget->removeEventFilter(this);
    unwatch();
    publish(false);
}

// The widget's ancestors, top-level and platform window can change (reparenting, a window made
// on first show), so the filters follow them.
void VisibilityProbe::watchWindow() {
    if (m_stopped || !m_widget)
        return;
    const QList<QWidget*> tops = hostsOf(m_widget);
    m_hostWindow = tops.isEmpty() ? nullptr : tops.last();
    const QList<QWidget*> ancestors = watchedOf(m_widget, tops);
    QList<QPointer<QWidget>> watched(ancestors.begin(), ancestors.end());
    if (watched != m_watched) {
        for (const QPointer<QWidget>& old : std::as_const(m_watched))
            if (old)
                old->removeEventFilter(this);
        m_watched = watched;
        for (QWidget* ancestor : ancestors)
            ancestor->installEventFilter(this);
    }
    QWindow* window = tops.isEmpty() ? nullptr : tops.last()->windowHandle();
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
        if (m_hostWindow && watched == m_hostWindow)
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
