// Pixels of the screen as the X server holds them (the root window): the
// colours of an XImage whatever its masks, and a rectangle of the screen read
// into a cairo image on the UI thread, through shared memory when the server
// offers it.
#pragma once

#include <cairo.h>

#include <array>

#include "shell/gtk/x11.hpp"

namespace pelk::shell {

// Red, green and blue of a pixel of `im`, each scaled to 0..255.
std::array<unsigned char, 3> rgb_at(XImage* im, int x, int y);

// Whether `im` holds 32-bit 0x??RRGGBB pixels in this machine's byte order,
// the layout of cairo's RGB24 (rows can then be copied as they are).
bool native_xrgb(const XImage* im);

// The rectangle `r` of the screen (root coordinates, physical pixels) as a new
// RGB24 image of r's size; what lies outside the screen is black. Read on
// GDK's connection, so on the UI thread only. Null when nothing of it could
// be read.
cairo_surface_t* read_root(GdkDisplay* display, const GdkRectangle& r);

// Readies reads of up to `width` x `height`: the first read through a new
// shared segment costs the server the segment's page faults (ten times a
// later read), paid here instead.
void prepare_root_reads(GdkDisplay* display, int width, int height);

}  // namespace pelk::shell
