#include "ui/cards/X11InputRegion.h"
#include "ui/hud/X11Connection.h"

#include <QWindow>

#include <cmath>
#include <cstdlib>

#include <xcb/xfixes.h>

namespace tallix::X11InputRegion {

namespace {

// Region requests need the client to have announced the XFixes version it speaks.
bool hasRegions(xcb_connection_t* c) {
    static const bool present = [c] {
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present)
            return false;
        xcb_xfixes_query_version_reply_t* version = xcb_xfixes_query_version_reply(
            c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr);
        const bool enough = version && version->major_version >= 2;
        std::free(version);
        return enough;
    }();
    return present;
}

} // namespace

void set(QWindow* window, const QRect& rect) {
    xcb_connection_t* c = X11Connection::application();
    if (!c || !window || !window->handle() || !hasRegions(c))
        return;
    const qreal ratio = window->devicePixelRatio();
    xcb_rectangle_t pixels{};
    if (!rect.isEmpty()) {
        const int left = int(std::floor(rect.x() * ratio));
        const int top = int(std::floor(rect.y() * ratio));
        pixels.x = int16_t(left);
        pixels.y = int16_t(top);
        pixels.width = uint16_t(int(std::ceil((rect.x() + rect.width()) * ratio)) - left);
        pixels.height = uint16_t(int(std::ceil((rect.y() + rect.height()) * ratio)) - top);
    }
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region(c, region, rect.isEmpty() ? 0 : 1, &pixels);
    xcb_xfixes_set_window_shape_region(c, xcb_window_t(window->winId()), XCB_SHAPE_SK_INPUT, 0, 0, region);
    xcb_xfixes_destroy_region(c, region);
    xcb_flush(c);
}

} // namespace tallix::X11InputRegion
