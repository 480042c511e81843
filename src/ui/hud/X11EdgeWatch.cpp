#include "ui/hud/X11EdgeWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include "ui/hud/MagnetGeometry.h"
#include "ui/hud/X11Connection.h"
#include "ui/hud/X11TopmostKeeper.h"

namespace tallix {

namespace {

// X works in device pixels; a display's origin is the same in both frames.
QRect toNative(QRect logical, QRect fullFrame) {
    qreal ratio = 1;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry() == fullFrame)
            ratio = screen->devicePixelRatio();
    }
    const QPoint origin = fullFrame.topLeft();
    const QPoint offset = logical.topLeft() - origin;
    return {
        origin + QPoint(qRound(offset.x() * ratio), qRound(offset.y() * ratio)),
        QSize(std::max(1, qRound(logical.width() * ratio)), std::max(1, qRound(logical.height() * ratio)))};
}

} // namespace

std::unique_ptr<QObject> X11EdgeWatch::make(MagnetEdge edge, QRect fullFrame, std::function<void()> touched) {
    xcb_connection_t* c = X11Connection::application();
    if (!c)
        return nullptr;
    const xcb_screen_t* screen = X11Connection::screen(c, X11Connection::defaultScreenNumber());
    if (!screen)
        return nullptr;
    const QRect strip = toNative(MagnetGeometry::edgeZone(edge, fullFrame), fullFrame);
    const xcb_window_t window = xcb_generate_id(c);
    // Window managers leave override-redirect windows alone; input-only windows draw nothing.
    const uint32_t values[] = {1, XCB_EVENT_MASK_ENTER_WINDOW};
    xcb_create_window(c, 0, window, screen->root, static_cast<int16_t>(strip.x()),
                      static_cast<int16_t>(strip.y()), static_cast<uint16_t>(strip.width()),
                      static_cast<uint16_t>(strip.height()), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, window);
    xcb_flush(c);
    std::unique_ptr<X11EdgeWatch> watch(new X11EdgeWatch(c, window, std::move(touched)));
    X11TopmostKeeper::keepNative(window);
    return watch;
}

X11EdgeWatch::X11EdgeWatch(xcb_connection_t* c, xcb_window_t window, std::function<void()> touched)
    : m_c(c), m_window(window), m_touched(std::move(touched)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11EdgeWatch::~X11EdgeWatch() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
    X11TopmostKeeper::forgetNative(m_window);
    xcb_destroy_window(m_c, m_window);
    xcb_flush(m_c);
}

bool X11EdgeWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_ENTER_NOTIFY)
        return false;
    if (reinterpret_cast<const xcb_enter_notify_event_t*>(event)->event != m_window)
        return false;
    // Queued, and not on this object: the callback may drop the watch, which must happen
    // neither inside its filter nor inside an event delivered to it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [watch = QPointer<X11EdgeWatch>(this)] {
            if (!watch || !watch->m_touched)
                return;
            const std::function<void()> touched = watch->m_touched;
            touched();
        },
        Qt::QueuedConnection);
    return true;
}

} // namespace tallix
