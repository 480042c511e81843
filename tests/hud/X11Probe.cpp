#include "X11Probe.h"

#include <cstdlib>
#include <cstring>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

namespace tallix::test::X11Probe {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t root() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = connection();
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

bool eventually(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool hasWindowManager() {
    xcb_connection_t* c = connection();
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom("WM_S0")), nullptr);
    const bool managed = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return managed;
}

std::optional<uint32_t> cardinalProperty(xcb_window_t window, const char* name) {
    xcb_connection_t* c = connection();
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom(name), XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<uint32_t> value;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<uint32_t*>(xcb_get_property_value(reply));
    free(reply);
    return value;
}

bool syncWithWindowManager() {
    xcb_connection_t* c = connection();
    // Every request sent so far has reached the server...
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!hasWindowManager())
        return true;
    // ...and the window manager reads its events in order.
    const xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = probe;
    message.type = atom("_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(c, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    const bool answered = eventually([&] {
        auto* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, probe, extents, XCB_ATOM_ANY, 0, 4), nullptr);
        const bool answered = reply && reply->type != XCB_ATOM_NONE;
        free(reply);
        return answered;
    });
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return answered;
}

bool settles(const std::function<bool()>& condition) {
    return eventually(condition) && syncWithWindowManager() && condition();
}

QRect frame(WId window) {
    xcb_connection_t* c = connection();
    const auto id = static_cast<xcb_window_t>(window);
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    auto* origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root(), 0, 0), nullptr);
    QRect result;
    if (geometry && origin)
        result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(origin);
    return result;
}

bool isOverrideRedirect(WId window) {
    xcb_connection_t* c = connection();
    auto* attributes = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), nullptr);
    const bool result = attributes && attributes->override_redirect;
    free(attributes);
    return result;
}

bool isViewable(WId window) {
    xcb_connection_t* c = connection();
    auto* attributes = xcb_get_window_attributes_reply(
        c, xcb_get_window_attributes(c, static_cast<xcb_window_t>(window)), nullptr);
    const bool result = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    return result;
}

int stackingIndex(WId window) {
    xcb_connection_t* c = connection();
    // A managed window sits in its frame; the frame is the root's child.
    xcb_window_t child = static_cast<xcb_window_t>(window);
    for (;;) {
        auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, child), nullptr);
        if (!tree)
            return -1;
        const xcb_window_t parent = tree->parent;
        free(tree);
        if (parent == root() || parent == XCB_WINDOW_NONE)
            break;
        child = parent;
    }
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root()), nullptr);
    int index = -1;
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == child)
                index = i;
        }
    }
    free(tree);
    return index;
}

bool switchToDesktop(uint32_t desktop) {
    xcb_connection_t* c = connection();
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = root();
    message.type = atom("_NET_CURRENT_DESKTOP");
    message.data.data32[0] = desktop;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return eventually([&] { return cardinalProperty(root(), "_NET_CURRENT_DESKTOP") == desktop; });
}

} // namespace tallix::test::X11Probe
