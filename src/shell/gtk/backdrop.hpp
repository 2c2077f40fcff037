// The desktop beneath a see-through window when no compositor runs
// (backdrop.cpp). UI thread only.
#pragma once

#include <gtk/gtk.h>

namespace pelk::shell {

// From now on, whenever no compositor blends `window` with what lies beneath
// it, each of its frames paints the desktop beneath first and its contents
// over it.
void paint_desktop_beneath(GtkWidget* window);

// Reads the desktop where the hidden `window` is about to show (the position
// and size asked for it). Call right before showing it.
void read_desktop_before_showing(GtkWidget* window);

// Reads the desktop where `window`, when shown, is about to move or resize
// to (`to`, logical pixels). Call right before asking for the move.
void read_desktop_before_moving(GtkWidget* window, const GdkRectangle& to);

}  // namespace pelk::shell
