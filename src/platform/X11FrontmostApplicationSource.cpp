#include "platform/X11FrontmostApplicationSource.h"

#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace tallix {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeDeleter>;

std::uint32_t internAtom(xcb_connection_t* connection, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : XCB_ATOM_NONE;
}

std::optional<std::uint32_t> cardinal32(xcb_connection_t* connection, std::uint32_t window,
                                        std::uint32_t property, std::uint32_t type) {
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The program a process runs; empty when it has gone or is not ours to look at.
QString executableOf(std::uint32_t pid) {
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target))
        return {};
    return QFile::decodeName(QByteArray(target, length));
}

} // namespace

X11FrontmostApplicationSource::X11FrontmostApplicationSource(QObject* parent)
    : FrontmostApplicationSource(parent) {
    isOwnWindowAt = [](QPoint devicePoint) {
        const qreal ratio = qApp ? qApp->devicePixelRatio() : 1;
        return QGuiApplication::topLevelAt(
                   QPoint(qRound(devicePoint.x() / ratio), qRound(devicePoint.y() / ratio))) != nullptr;
    };
}

X11FrontmostApplicationSource::~X11FrontmostApplicationSource() {
    stop();
}

bool X11FrontmostApplicationSource::start() {
    if (m_connection)
        return true;
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return false;
    }
    m_connection = connection;
    m_root = screens.data->root;
    m_activeWindowAtom = internAtom(connection, "_NET_ACTIVE_WINDOW");
    m_pidAtom = internAtom(connection, "_NET_WM_PID");

    // Only the window manager changes the active window; its property change is the event.
    const std::uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &rootEvents);

    // Raw events reach us for presses in every window, and need XInput 2.
    const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
    if (input && input->present) {
        const Reply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
            connection, xcb_input_xi_query_version(connection, 2, 0), nullptr));
        if (version && version->major_version >= 2) {
            struct {
                xcb_input_event_mask_t head;
                std::uint32_t mask;
            } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
            xcb_input_xi_select_events(connection, m_root, 1, &selection.head);
            m_inputOpcode = input->major_opcode;
        }
    }
    xcb_flush(connection);

    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11FrontmostApplicationSource::readEvents);
    return true;
}

void X11FrontmostApplicationSource::stop() {
    if (!m_connection)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_inputOpcode = 0;
}

void X11FrontmostApplicationSource::readEvents() {
    bool activeWindowChanged = false;
    bool pressed = false;
    while (m_connection) {
        const Reply<xcb_generic_event_t> event(xcb_poll_for_event(m_connection));
        if (!event)
            break;
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
            if (property->window == m_root && property->atom == m_activeWindowAtom)
                activeWindowChanged = true;
        } else if (type == XCB_GE_GENERIC && m_inputOpcode) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
            if (generic->extension == m_inputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                const auto* press = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event.get());
                if (press->detail == 1)
                    pressed = true;
            }
        }
    }
    if (m_connection && xcb_connection_has_error(m_connection)) {
        stop();
        return;
    }
    // A burst of events asks once.
    if (activeWindowChanged)
        reportActiveWindow();
    if (pressed)
        onPress();
}

void X11FrontmostApplicationSource::onPress() {
    if (!m_connection)
        return;
    const Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (pointer && isOwnWindowAt && isOwnWindowAt(QPoint(pointer->root_x, pointer->root_y)))
        return;
    reportActiveWindow();
}

void X11FrontmostApplicationSource::reportActiveWindow() {
    if (!m_connection)
        return;
    const auto window = cardinal32(m_connection, m_root, m_activeWindowAtom, XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return;
    const auto pid = cardinal32(m_connection, *window, m_pidAtom, XCB_ATOM_CARDINAL);
    if (!pid || *pid == 0 || static_cast<pid_t>(*pid) == ::getpid())
        return;
    const QString executable = executableOf(*pid);
    if (!executable.isEmpty())
        emit seen(executable);
}

} // namespace tallix
