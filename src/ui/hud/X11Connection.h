#pragma once
// The application's own X connection and the few look-ups the X11 helpers share.
// Everything answers "none" off X11.
#include <xcb/xcb.h>

namespace tallix::X11Connection {

// Qt's connection to the X server; null on other platforms.
xcb_connection_t* application();
// The screen of $DISPLAY, the one Qt's windows open on.
int defaultScreenNumber();
xcb_screen_t* screen(xcb_connection_t* c, int number);
xcb_atom_t atom(xcb_connection_t* c, const char* name);

} // namespace tallix::X11Connection
