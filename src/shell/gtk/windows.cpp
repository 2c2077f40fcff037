// The configured windows and page windows, and their operations. Every GTK call
// runs on the UI thread; calls from other threads are posted there.
#include "shell/gtk/x11.hpp"

#include <cmath>

#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/backdrop.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/first_showing.hpp"

namespace pelk::shell {

namespace {

struct WinRef {
  App* app;
  std::string label;
};

void deliver(App& app, const std::string& label, WindowEventKind kind) {
  auto it = app.windows.find(label);
  if (it == app.windows.end()) return;
  auto handlers = it->second.handlers;  // a handler may attach or remove windows
  for (auto& h : handlers) h(WindowEvent{kind});
}

gboolean on_delete(GtkWidget* w, GdkEvent*, WinRef& ref) {
  auto it = ref.app->windows.find(ref.label);
  if (it == ref.app->windows.end() || it->second.page_window) return FALSE;  // page windows close for good
  // The configured windows are hidden, never destroyed: the hot key and the
  // tray must still find them.
  gtk_widget_hide(w);
  deliver(*ref.app, ref.label, WindowEventKind::CloseRequested);
  return TRUE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, WinRef& ref) {
  deliver(*ref.app, ref.label, WindowEventKind::Focused);
  return FALSE;
}

// Whether the X input focus is still on this window or inside it. GDK moves
// the focus to a small child of the toplevel when the window manager offers
// it, and a keyboard grab (our own hot key's) tells the focused window that it
// lost the focus although it never moved: neither is a loss of focus.
bool still_focused(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return false;
  GdkDisplay* gd = gdk_window_get_display(gw);
  Display* d = gdk_x11_display_get_xdisplay(gd);
  Window me = gdk_x11_window_get_xid(gw);
  Window focus = None;
  int revert = 0;
  bool inside = false;
  gdk_x11_display_error_trap_push(gd);
  XGetInputFocus(d, &focus, &revert);
  for (int depth = 0; focus != None && focus != PointerRoot && depth < 8; ++depth) {
    if (focus == me) {
      inside = true;
      break;
    }
    Window root = None, parent = None, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, focus, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == root) break;
    focus = parent;
  }
  gdk_x11_display_error_trap_pop_ignored(gd);
  return inside;
}

gboolean on_focus_out(GtkWidget* w, GdkEvent*, WinRef& ref) {
  if (still_focused(w)) return FALSE;
  deliver(*ref.app, ref.label, WindowEventKind::Unfocused);
  return FALSE;
}

void on_destroy(GtkWidget*, WinRef& ref) {
  deliver(*ref.app, ref.label, WindowEventKind::Destroyed);
  ref.app->windows.erase(ref.label);
}

void connect_window(App& app, GtkWidget* w, const std::string& label) {
  connect_signal<on_delete>(w, "delete-event", WinRef{&app, label});
  connect_signal<on_focus_in>(w, "focus-in-event", WinRef{&app, label});
  connect_signal<on_focus_out>(w, "focus-out-event", WinRef{&app, label});
  connect_signal<on_destroy>(w, "destroy", WinRef{&app, label});
}

// A compositor that draws shadows draws one round the whole window, which
// for a see-through window is a rectangle round nothing. Such a window's page
// draws the shadow its config asks for (the panel's, inside its margin); the
// compositor is asked for none (the window property common X compositors
// read for it).
void ask_for_no_desktop_shadow(GtkWidget* w) {
  GdkWindow* gw = gtk_widget_get_window(w);
  if (!gw) return;
  Display* d = gdk_x11_display_get_xdisplay(gdk_window_get_display(gw));
  Atom shadow = XInternAtom(d, "_COMPTON_SHADOW", False);
  unsigned long none = 0;
  XChangeProperty(d, gdk_x11_window_get_xid(gw), shadow, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&none), 1);
}

GtkWin build_window(App& app, const WindowConfig& c, bool page_window) {
  GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(w);
  gtk_window_set_title(win, c.title.c_str());
  gtk_window_set_role(win, c.label.c_str());
  gtk_window_set_decorated(win, c.decorations);
  gtk_window_set_keep_above(win, c.always_on_top);
  gtk_window_set_resizable(win, c.resizable);
  gtk_window_set_skip_taskbar_hint(win, c.skip_taskbar);
  gtk_window_set_skip_pager_hint(win, c.skip_taskbar);
  gtk_window_set_accept_focus(win, c.focus);
  if (c.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(w);
    // The alpha visual also without a compositor: the desktop beneath is
    // painted behind the page then (backdrop.cpp), and the window becomes
    // see-through when one starts.
    if (GdkVisual* v = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(w, v);
    gtk_widget_set_app_paintable(w, TRUE);
  }
  GtkWin gw;
  gw.config = c;
  gw.page_window = page_window;
  gw.window = w;
  gw.view = make_page_view(app, c.label, c);
  gtk_container_add(GTK_CONTAINER(w), gw.view);
  gtk_widget_realize(w);
  if (c.transparent) {
    ask_for_no_desktop_shadow(w);
    paint_desktop_beneath(w);
  }
  return gw;
}

// Shows a window; a hidden see-through one reads the desktop beneath it first.
void show_toplevel(GtkWidget* w) {
  if (!gtk_widget_get_visible(w)) read_desktop_before_showing(w);
  gtk_widget_show_all(w);
}

}  // namespace

int ui_scale(App&) {
  GdkDisplay* d = gdk_display_get_default();
  GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
  if (!m && d && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  int s = m ? gdk_monitor_get_scale_factor(m) : 1;
  return s > 0 ? s : 1;
}

void create_configured_windows(App& app) {
  // The pages are dark: the lists the engine opens for a page's select (the
  // panel's hot keys, recent projects) are toolkit menus and follow the
  // toolkit's theme, which then takes its dark variant.
  if (GtkSettings* s = gtk_settings_get_default()) g_object_set(s, "gtk-application-prefer-dark-theme", TRUE, nullptr);
  for (const auto& c : app.config.windows) {
    GtkWin gw = build_window(app, c, false);
    app.windows[c.label] = gw;
    connect_window(app, gw.window, c.label);
    if (c.visible)
      show_toplevel(gw.window);
    else if (c.transparent && gw.view)
      show_first_off_screen(gw.window, WEBKIT_WEB_VIEW(gw.view));
  }
}

void move_window(GtkWindow* w, int x, int y) {
  // On a hidden window GTK keeps the position and hands it to the window
  // manager as the program's own position when the window is shown; moving
  // only the GDK window would leave the window manager free to place it.
  GdkRectangle to{x, y, 0, 0};
  gtk_window_get_size(w, &to.width, &to.height);
  read_desktop_before_moving(GTK_WIDGET(w), to);
  gtk_window_move(w, x, y);
}

GtkWindow* window_of(App& app, const std::string& label) {
  auto it = app.windows.find(label);
  if (it == app.windows.end()) return nullptr;
  // A window shown off the screen at start is hidden again before anything
  // is done with it.
  end_off_screen_showing(it->second.window);
  return GTK_WINDOW(it->second.window);
}

bool find_window(App& app, const std::string& label) {
  // Only whether it exists: a window shown off the screen at start goes on.
  return call_on_ui<bool>(
      app, [&app, label] { return app.windows.count(label) != 0; }, false);
}

void show_window(App& app, const std::string& label) {
  post_to_ui(app, [&app, label] {
    if (auto* w = window_of(app, label)) show_toplevel(GTK_WIDGET(w));
  });
}

void hide_window(App& app, const std::string& label) {
  post_to_ui(app, [&app, label] {
    if (auto* w = window_of(app, label)) gtk_widget_hide(GTK_WIDGET(w));
  });
}

void focus_window(App& app, const std::string& label) {
  post_to_ui(app, [&app, label] {
    auto* w = window_of(app, label);
    if (!w) return;
    // The time of the user's action that asked for the window: the event
    // being handled (tray click), the hot key's press, else now (a second
    // start or a link, which come with no event of ours).
    guint32 t = gtk_get_current_event_time();
    if (t == GDK_CURRENT_TIME) t = app.last_key_time;
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    if (t == GDK_CURRENT_TIME && gw) t = gdk_x11_get_server_time(gw);
    show_toplevel(GTK_WIDGET(w));
    gtk_window_present_with_time(w, t);
  });
}

void set_window_size(App& app, const std::string& label, std::uint32_t width, std::uint32_t height) {
  post_to_ui(app, [&app, label, width, height] {
    auto* w = window_of(app, label);
    if (!w) return;
    int s = ui_scale(app);
    int lw = static_cast<int>(width / s), lh = static_cast<int>(height / s);
    GdkRectangle to{0, 0, lw, lh};
    gtk_window_get_position(w, &to.x, &to.y);
    read_desktop_before_moving(GTK_WIDGET(w), to);
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w))) gtk_widget_set_size_request(child, lw, lh);
    gtk_window_resize(w, lw > 0 ? lw : 1, lh > 0 ? lh : 1);
  });
}

void set_window_position(App& app, const std::string& label, std::int32_t x, std::int32_t y) {
  post_to_ui(app, [&app, label, x, y] {
    auto* w = window_of(app, label);
    if (!w) return;
    int s = ui_scale(app);
    move_window(w, x / s, y / s);
  });
}

bool is_window_visible(App& app, const std::string& label) {
  return call_on_ui<bool>(
      app,
      [&app, label] {
        auto* w = window_of(app, label);
        return w && gtk_widget_get_visible(GTK_WIDGET(w));
      },
      false);
}

bool on_window_event(App& app, const std::string& label, WindowEventHandler handler) {
  return call_on_ui<bool>(
      app,
      [&app, label, handler]() mutable {
        auto it = app.windows.find(label);
        if (it == app.windows.end()) return false;
        it->second.handlers.push_back(std::move(handler));
        return true;
      },
      false);
}

Status create_page_window(App& app, const std::string& label, const std::string& page_url, const std::string& title,
                          double width, double height) {
  return call_on_ui<Status>(
      app,
      [&app, label, page_url, title, width, height]() -> Status {
        if (app.windows.count(label)) return fail("a window with that label already exists");
        WindowConfig c;
        c.label = label;
        c.page = page_url;
        c.title = title;
        c.width = width;
        c.height = height;
        c.decorations = true;
        c.transparent = false;
        c.resizable = true;
        c.always_on_top = false;
        c.skip_taskbar = false;
        GtkWin gw = build_window(app, c, true);
        app.windows[label] = gw;
        connect_window(app, gw.window, label);
        show_toplevel(gw.window);
        return {};
      },
      fail(kUiGone));
}

}  // namespace pelk::shell
