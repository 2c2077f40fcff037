// The X11 headers for the GTK shell. Xlib defines `Status` as a macro, which
// would rewrite our own result type: it is undone here, after the prototypes
// that use it.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#undef Status
