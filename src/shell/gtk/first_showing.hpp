// The see-through windows' first showing, done at start where no one sees it
// (first_showing.cpp). UI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace pelk::shell {

// Once `view`'s page has loaded, shows the hidden `window` off the screen,
// out of the window manager's reach, until the page has warmed up (when it
// has a warm-up) and drawn a few frames, then hides it again; nothing happens
// when the window has shown by then.
void show_first_off_screen(GtkWidget* window, WebKitWebView* view);

// Ends that showing now when it is under way: the window is hidden, as it was
// before, and every operation on it acts as on a hidden window.
void end_off_screen_showing(GtkWidget* window);

}  // namespace pelk::shell
