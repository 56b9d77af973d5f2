#!/usr/bin/env python3
"""A clipboard owner that never answers: takes the CLIPBOARD selection on
the display in $DISPLAY, prints "owner" once it holds it, and then reads
the requests that come to it without ever answering one (as a program that
hangs while it holds the clipboard does). Runs until it is killed. It talks
to the X server through libX11 itself (ctypes), as the suite's screen
reader does."""
import ctypes
import ctypes.util
import sys


def main():
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

    d = x11.XOpenDisplay(None)
    if not d:
        print("no display", flush=True)
        return 1
    window = x11.XCreateSimpleWindow(d, x11.XDefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0)
    clipboard = x11.XInternAtom(d, b"CLIPBOARD", 0)
    x11.XSetSelectionOwner(d, clipboard, window, 0)  # CurrentTime
    x11.XSync(d, 0)
    if x11.XGetSelectionOwner(d, clipboard) != window:
        print("not owner", flush=True)
        return 1
    print("owner", flush=True)
    event = ctypes.create_string_buffer(192)  # an XEvent
    while True:
        x11.XNextEvent(d, event)  # SelectionRequest and the rest, left unanswered


if __name__ == "__main__":
    sys.exit(main())
