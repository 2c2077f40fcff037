#!/usr/bin/env python3
# Prints the rectangles of a window's bounding X shape, one "x y w h" a line,
# or nothing when the window is not shaped. Reads the X Shape extension
# through libXext, so the desktop tests need no extra package.
#   shape_rects.py WINDOW-ID
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
xext = ctypes.CDLL("libXext.so.6")


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xext.XShapeQueryExtents.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 10
xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                     ctypes.POINTER(ctypes.c_int)]

SHAPE_BOUNDING = 0
window = int(sys.argv[1], 0)
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
shaped = ctypes.c_int()
ints = [ctypes.c_int() for _ in range(4)]
uints = [ctypes.c_uint() for _ in range(4)]
clip = ctypes.c_int()
xext.XShapeQueryExtents(display, window, ctypes.byref(shaped), ctypes.byref(ints[0]), ctypes.byref(ints[1]),
                        ctypes.byref(uints[0]), ctypes.byref(uints[1]), ctypes.byref(clip), ctypes.byref(ints[2]),
                        ctypes.byref(ints[3]), ctypes.byref(uints[2]), ctypes.byref(uints[3]))
if shaped.value:
    count = ctypes.c_int()
    ordering = ctypes.c_int()
    rects = xext.XShapeGetRectangles(display, window, SHAPE_BOUNDING, ctypes.byref(count), ctypes.byref(ordering))
    for i in range(count.value):
        r = rects[i]
        print(r.x, r.y, r.width, r.height)
    if rects:
        x11.XFree(rects)
x11.XCloseDisplay(display)
