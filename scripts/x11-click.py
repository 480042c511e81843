#!/usr/bin/env python3
"""Clicks a point of a named top-level window of the current X display, as a user would.

Usage: x11-click.py <window title> [<x> <y>] [--wait SECONDS] [--nth N]
       x11-click.py --list

x and y count in pixels from the window's inside top-left corner; a negative one counts from its
right or bottom edge (-1 is the last column). The window is activated the way a pager does it,
the pointer moved there and the first button pressed and released through the XTEST extension.
--wait waits that long for the window to appear first; without a point, the window's position
and size are printed and nothing is clicked. --nth takes the Nth window of that title
in the order they were mapped (a dialog titled as its main window is the second). --list prints each window of the window
manager's client list: its position, size and title. Only the standard library and the X
libraries already on the machine are used (no xdotool); the window lookup is x11-key.py's.
"""
import ctypes
import importlib.util
import os
import sys
import time

_spec = importlib.util.spec_from_file_location(
    "x11_key", os.path.join(os.path.dirname(os.path.abspath(__file__)), "x11-key.py"))
_key = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_key)
x11, xtst, Window = _key.x11, _key.xtst, _key.Window

x11.XGetGeometry.argtypes = [
    _key.Display, Window, ctypes.POINTER(Window), ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
    ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint)]
x11.XTranslateCoordinates.argtypes = [
    _key.Display, Window, Window, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
xtst.XTestFakeMotionEvent.argtypes = [_key.Display, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [_key.Display, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def geometry(display, root, window):
    """The window's inside on the root window: x, y, width, height."""
    parent, x, y = Window(), ctypes.c_int(), ctypes.c_int()
    width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
    x11.XGetGeometry(display, window, ctypes.byref(parent), ctypes.byref(x), ctypes.byref(y),
                     ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                     ctypes.byref(depth))
    child = Window()
    x11.XTranslateCoordinates(display, window, root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                              ctypes.byref(child))
    return x.value, y.value, width.value, height.value


def title(display, window):
    for name in (b"_NET_WM_NAME", b"WM_NAME"):
        fmt, text = _key.property_bytes(display, window, name)
        if fmt == 8:
            return bytes(text).decode("utf-8", "replace")
    return ""


def main():
    args = sys.argv[1:]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    root = x11.XDefaultRootWindow(display)
    if args == ["--list"]:
        _, clients = _key.property_bytes(display, root, b"_NET_CLIENT_LIST")
        for window in clients:
            x, y, width, height = geometry(display, root, window)
            print("%d %d %d %d %s" % (x, y, width, height, title(display, window)))
        return
    wait = 0.0
    nth = 1
    if "--nth" in args:
        i = args.index("--nth")
        nth = int(args[i + 1])
        del args[i : i + 2]
    if "--wait" in args:
        i = args.index("--wait")
        wait = float(args[i + 1])
        del args[i : i + 2]
    if len(args) not in (1, 3):
        sys.exit(__doc__)
    name = args[0]
    def titled():
        _, clients = _key.property_bytes(display, root, b"_NET_CLIENT_LIST")
        return [window for window in clients if title(display, window) == name]

    deadline = time.monotonic() + wait
    windows = titled()
    while len(windows) < nth and time.monotonic() < deadline:
        time.sleep(0.1)
        windows = titled()
    if len(windows) < nth:
        sys.exit("no window titled %r%s" % (name, " (the %dth)" % nth if nth > 1 else ""))
    window = windows[nth - 1]
    if len(args) == 1:
        print("%d %d %d %d" % geometry(display, root, window))
        return
    at_x, at_y = int(args[1]), int(args[2])
    _key.activate(display, root, window)
    time.sleep(0.3)
    x, y, width, height = geometry(display, root, window)
    point_x = x + (at_x if at_x >= 0 else width + at_x)
    point_y = y + (at_y if at_y >= 0 else height + at_y)
    if not (x <= point_x < x + width and y <= point_y < y + height):
        sys.exit("(%s, %s) lies outside the %dx%d window %r" % (at_x, at_y, width, height, name))
    xtst.XTestFakeMotionEvent(display, -1, point_x, point_y, 0)
    x11.XSync(display, 0)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XSync(display, 0)
    # The moment of the click (wall clock, ns), for the caller's timing.
    print(time.time_ns())


if __name__ == "__main__":
    main()
