#pragma once
// What the X server itself says about windows, as opposed to the geometry Qt asked
// for: window tests assert only what the server (and its window manager) answered.
#include "support/HangGuard.h"

#include <functional>
#include <optional>

#include <QRect>
#include <QWindow>
#include <xcb/xcb.h>

namespace tallix::test::X11Probe {

xcb_connection_t* connection();
xcb_window_t root();
xcb_atom_t atom(const char* name);

// Real windows move through the X server; wait for it generously, never for a set time.
bool eventually(const std::function<bool()>& condition, int timeoutMs = hangGuardMs);
// Returns once the window manager has handled every request sent before: it answers
// a frame-extents request for a fresh window, which it reads after them.
bool syncWithWindowManager();
// True when condition holds, and still holds once the window manager has answered.
bool settles(const std::function<bool()>& condition);

// The window's frame on the root window as the server has it.
QRect frame(WId window);
bool isOverrideRedirect(WId window);
bool isViewable(WId window);
// Position among the root window's children, bottom first, of the child holding window.
int stackingIndex(WId window);
bool hasWindowManager();
std::optional<uint32_t> cardinalProperty(xcb_window_t window, const char* name);
// Asks the window manager to show another desktop and waits until it has.
bool switchToDesktop(uint32_t desktop);

} // namespace tallix::test::X11Probe
