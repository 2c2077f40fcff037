#!/usr/bin/env python3
# Prints the window that owns an X selection (the tray's _NET_SYSTEM_TRAY_S0,
# the compositor's _NET_WM_CM_S0) and fails when none does, so the desktop
# tests can wait for a tray or a compositor to be in place. Reads it through
# libX11, so the desktop tests need no extra package.
#   x_selection.py SELECTION
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit(2)
owner = x11.XGetSelectionOwner(display, x11.XInternAtom(display, sys.argv[1].encode(), 0))
x11.XCloseDisplay(display)
if not owner:
    sys.exit(1)
print(hex(owner))
