#pragma once
// Window-manager hints Qt has no API for. They do nothing off X11.
class QWidget;

namespace tallix::X11WindowHints {

// Before mapping: show the window on every virtual desktop.
void requestAllDesktops(QWidget* window);
// After mapping: sticky, and left out of task bars and pagers.
void requestStickyWithoutTaskbar(QWidget* window);

} // namespace tallix::X11WindowHints
