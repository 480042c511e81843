#!/usr/bin/env python3
"""Presses a key chord in a named top-level window of the current X display, as a user would.

Usage: x11-key.py <window title> <chord, e.g. ctrl+w> [--until-gone SECONDS] [--nth N]

The window is looked up in the window manager's client list (--nth: the Nth of that title, in the
order they were mapped), activated the way a pager does it, and the chord is typed through the
XTEST extension. With --until-gone the script waits until the
window has left the client list (closed or hidden) and fails when it has not. Only the standard
library and the X libraries already on the machine are used (no xdotool).
"""
import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Display = ctypes.c_void_p
Window = ctypes.c_ulong
Atom = ctypes.c_ulong

x11.XOpenDisplay.restype = Display
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [Display]
x11.XInternAtom.restype = Atom
x11.XInternAtom.argtypes = [Display, ctypes.c_char_p, ctypes.c_int]
x11.XGetWindowProperty.argtypes = [
    Display, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int, Atom,
    ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [Display, ctypes.c_ulong]
x11.XSendEvent.argtypes = [Display, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XSync.argtypes = [Display, ctypes.c_int]
x11.XFlush.argtypes = [Display]
xtst.XTestFakeKeyEvent.argtypes = [Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L", "super": "Super_L"}


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", Display), ("window", Window), ("message_type", Atom),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 24)]  # an XEvent is 24 longs; room to spare


def property_bytes(display, window, name):
    actual_type, actual_format = Atom(), ctypes.c_int()
    count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
    atom = x11.XInternAtom(display, name, 0)
    if x11.XGetWindowProperty(display, window, atom, 0, 1 << 16, 0, 0, ctypes.byref(actual_type),
                              ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(after),
                              ctypes.byref(data)) != 0 or not data.value:
        return 0, []
    if actual_format.value == 32:  # returned as C longs
        values = list(ctypes.cast(data, ctypes.POINTER(ctypes.c_ulong))[: count.value])
    else:
        values = ctypes.string_at(data, count.value)
    x11.XFree(data)
    return actual_format.value, values


def find_window(display, root, title, nth=1):
    _, clients = property_bytes(display, root, b"_NET_CLIENT_LIST")
    for window in clients:
        for name in (b"_NET_WM_NAME", b"WM_NAME"):
            fmt, text = property_bytes(display, window, name)
            if fmt == 8 and bytes(text).decode("utf-8", "replace") == title:
                nth -= 1
                if nth == 0:
                    return window
                break
    return None


def activate(display, root, window):
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.send_event = 1
    event.display = display
    event.window = window
    event.message_type = x11.XInternAtom(display, b"_NET_ACTIVE_WINDOW", 0)
    event.format = 32
    event.data[0] = 2  # from a pager: the window manager obeys without focus-stealing checks
    event.data[1] = 0  # CurrentTime
    mask = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
    x11.XSendEvent(display, root, 0, mask, ctypes.byref(event))
    x11.XSync(display, 0)


def press(display, chord):
    names = [MODIFIERS.get(part.lower(), part) for part in chord.split("+")]
    codes = [x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode())) for name in names]
    if not all(codes):
        sys.exit("unknown key in %r" % chord)
    for code in codes:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XSync(display, 0)


def main():
    args = sys.argv[1:]
    until_gone = None
    if "--until-gone" in args:
        i = args.index("--until-gone")
        until_gone = float(args[i + 1])
        del args[i : i + 2]
    nth = 1
    if "--nth" in args:
        i = args.index("--nth")
        nth = int(args[i + 1])
        del args[i : i + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    title, chord = args
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    root = x11.XDefaultRootWindow(display)
    window = find_window(display, root, title, nth)
    if window is None:
        sys.exit("no window titled %r" % title)
    activate(display, root, window)
    time.sleep(0.5)
    press(display, chord)
    if until_gone is None:
        return
    deadline = time.monotonic() + until_gone
    while time.monotonic() < deadline:
        if find_window(display, root, title, nth) is None:
            return
        time.sleep(0.1)
    sys.exit("the window titled %r is still there" % title)


if __name__ == "__main__":
    main()
