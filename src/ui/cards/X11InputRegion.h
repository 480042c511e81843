#pragma once
// Which part of a window takes the pointer. Outside the region clicks, hovers and wheel
// events go to whatever lies beneath, as if the window were not there; inside it the window
// takes them as usual. Does nothing off X11.
#include <QRect>

class QWindow;

namespace tallix::X11InputRegion {

// rect in the window's logical coordinates; an empty rect lets every event through.
void set(QWindow* window, const QRect& rect);

} // namespace tallix::X11InputRegion
