#pragma once
// Keeps windows that bypass the window manager above the windows it manages.
// Such a window is on every desktop and in no task bar by nature, and no window
// manager moves or clamps it, but nothing restacks it either: on a bare display,
// or under a window manager that raises its windows to the very top, a window
// mapped or raised later covers it. The keeper watches the root window's children
// and raises the kept windows again over any managed window mapped or stacked
// directly above them. Other override-redirect windows (menus, tooltips) are left
// above, so that two such keepers never fight.
#include <xcb/xcb.h>

class QWindow;

namespace tallix::X11TopmostKeeper {

// Keeps an override-redirect window on top for as long as it exists. Does nothing off X11.
void keep(QWindow* window);
// The same for a window of our own made outside Qt, until it is forgotten.
void keepNative(xcb_window_t window);
void forgetNative(xcb_window_t window);

} // namespace tallix::X11TopmostKeeper
