#include "ui/hud/X11TopmostKeeper.h"

#include <cstdlib>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QWindow>

#include "ui/hud/X11Connection.h"

namespace tallix::X11TopmostKeeper {

namespace {

class Keeper : public QObject, public QAbstractNativeEventFilter {
  public:
    Keeper(xcb_connection_t* c, xcb_window_t root)
        : QObject(QCoreApplication::instance()), m_c(c), m_root(root) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        const uint32_t mask = attributes ? attributes->your_event_mask : 0;
        std::free(attributes);
        // Qt does not ask for its root's children: the copies we ask for are ours to drop.
        m_ownsSubstructureEvents = !(mask & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
        const uint32_t values[] = {mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, values);
        xcb_flush(c);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    void keep(QWindow* window) {
        m_windows.removeAll(nullptr);
        if (!m_windows.contains(window))
            m_windows.append(window);
        raise();
    }

    void keepNative(xcb_window_t window) {
        if (!m_native.contains(window))
            m_native.append(window);
        raise();
    }

    void forgetNative(xcb_window_t window) { m_native.removeAll(window); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event != m_root)
                return false;
            // A newly mapped window goes to the top of the stack.
            if (!map->override_redirect && !isKept(map->window))
                raise();
            return m_ownsSubstructureEvents;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->event != m_root || configure->window == m_root)
                return false;
            if (!configure->override_redirect && isKept(configure->above_sibling))
                raise();
            return m_ownsSubstructureEvents;
        }
        case XCB_CREATE_NOTIFY:
            return reinterpret_cast<const xcb_create_notify_event_t*>(event)->parent == m_root &&
                   m_ownsSubstructureEvents;
        case XCB_DESTROY_NOTIFY:
            return isRootCopy(reinterpret_cast<const xcb_destroy_notify_event_t*>(event));
        case XCB_UNMAP_NOTIFY:
            return isRootCopy(reinterpret_cast<const xcb_unmap_notify_event_t*>(event));
        case XCB_REPARENT_NOTIFY:
            return isRootCopy(reinterpret_cast<const xcb_reparent_notify_event_t*>(event));
        case XCB_GRAVITY_NOTIFY:
            return isRootCopy(reinterpret_cast<const xcb_gravity_notify_event_t*>(event));
        case XCB_CIRCULATE_NOTIFY:
            return isRootCopy(reinterpret_cast<const xcb_circulate_notify_event_t*>(event));
        default:
            return false;
        }
    }

  private:
    template <typename Event> bool isRootCopy(const Event* event) const {
        return m_ownsSubstructureEvents && event->event == m_root && event->window != m_root;
    }

    bool isKept(xcb_window_t id) const {
        if (m_native.contains(id))
            return true;
        for (const QPointer<QWindow>& window : m_windows) {
            if (window && window->handle() && static_cast<xcb_window_t>(window->winId()) == id)
                return true;
        }
        return false;
    }

    void raise() {
        const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        for (const QPointer<QWindow>& window : m_windows) {
            if (window && window->handle() && window->isVisible())
                xcb_configure_window(m_c, static_cast<xcb_window_t>(window->winId()),
                                     XCB_CONFIG_WINDOW_STACK_MODE, above);
        }
        for (const xcb_window_t window : m_native)
            xcb_configure_window(m_c, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
        xcb_flush(m_c);
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root;
    bool m_ownsSubstructureEvents = false;
    QList<QPointer<QWindow>> m_windows;
    QList<xcb_window_t> m_native;
};

QPointer<Keeper> s_keeper;

Keeper* keeper() {
    xcb_connection_t* c = X11Connection::application();
    if (!c)
        return nullptr;
    if (!s_keeper) {
        const xcb_screen_t* screen = X11Connection::screen(c, X11Connection::defaultScreenNumber());
        if (!screen)
            return nullptr;
        s_keeper = new Keeper(c, screen->root);
    }
    return s_keeper;
}

} // namespace

void keep(QWindow* window) {
    if (!window)
        return;
    if (Keeper* k = keeper())
        k->keep(window);
}

void keepNative(xcb_window_t window) {
    if (Keeper* k = keeper())
        k->keepNative(window);
}

void forgetNative(xcb_window_t window) {
    if (s_keeper)
        s_keeper->forgetNative(window);
}

} // namespace tallix::X11TopmostKeeper
