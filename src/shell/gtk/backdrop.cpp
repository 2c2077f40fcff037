// The desktop beneath the see-through windows (the wheel, the tray panel) when
// no compositor runs.
//
// Without a compositor the X server shows a window's pixels as they are drawn:
// a see-through pixel is not blended with anything and shows its colour over
// black. So just before such a window shows, the screen where it is going to
// be is read (the desktop as the user sees it, the window not there yet), and
// every frame of the window paints that picture first and the page over it:
// each partly opaque pixel of the page blends with what really lies beneath,
// whatever the page draws next (another ring, a shorter panel). A shown window
// that moves reads the part of the screen it moves onto and keeps what it had
// beneath itself. Under a compositor nothing is painted beneath and the window
// stays see-through; GDK watches the compositor's selection, so one that
// starts or stops while the program runs switches the window over (one that
// stops while the window is shown leaves it unblended until its next showing:
// the screen beneath it can only be read while it is hidden). The picture is
// the desktop as it was when the window came: what changes beneath a shown
// window (a clock) shows once it has gone.
#include "shell/gtk/backdrop.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "os/log.hpp"
#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/root_pixels.hpp"
#include "shell/gtk/web.hpp"

namespace pelk::shell {

namespace {

struct SurfaceFree {
  void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
using Picture = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// The desktop as read beneath a rectangle of the screen (physical pixels).
struct Beneath {
  Picture picture;
  GdkRectangle at{};
};

struct Backdrop {
  GtkWidget* window = nullptr;
  Beneath now;                  // painted while the window is where it was read
  std::optional<Beneath> left;  // where a shown window moves from, until it has
  // The window's root position (logical): where it was asked to show, then
  // where the server had it at its last drawing or configure event.
  GdkPoint origin{};
  // Where the last drawing painted the desktop from (logical), if it did.
  std::optional<GdkPoint> painted;
  gulong on_screen = 0;
};
using Shared = std::shared_ptr<Backdrop>;

constexpr char kBackdropKey[] = "pelk-backdrop";

Backdrop* backdrop_of(GtkWidget* window) {
  return static_cast<Backdrop*>(g_object_get_data(G_OBJECT(window), kBackdropKey));
}

// Whether a compositor blends the window's see-through pixels with what lies
// beneath: it runs, and the window has a visual with an alpha channel.
bool composited(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkVisual* visual = gtk_widget_get_visual(window);
  return visual && visual == gdk_screen_get_rgba_visual(screen) && gdk_screen_is_composited(screen);
}

GdkRectangle physical(GtkWidget* window, const GdkRectangle& r) {
  int s = gtk_widget_get_scale_factor(window);
  return {r.x * s, r.y * s, r.width * s, r.height * s};
}

// The size a hidden window gets when shown (logical): a window not shown yet
// has no size of its own, its page's size request is the one it gets.
GdkRectangle planned_size(GtkWidget* window) {
  GdkRectangle r{};
  GtkWidget* page = gtk_bin_get_child(GTK_BIN(window));
  if (page) gtk_widget_get_size_request(page, &r.width, &r.height);
  if (!page || r.width < 0 || r.height < 0) gtk_window_get_size(GTK_WINDOW(window), &r.width, &r.height);
  return r;
}

// `r` moved as little as it takes to lie inside `bounds`, when it fits.
GdkRectangle moved_inside(GdkRectangle r, const GdkRectangle& bounds) {
  r.x = std::clamp(r.x, bounds.x, std::max(bounds.x, bounds.x + bounds.width - r.width));
  r.y = std::clamp(r.y, bounds.y, std::max(bounds.y, bounds.y + bounds.height - r.height));
  return r;
}

// Where a window asked to show at `to` may end up (logical): a window manager
// keeps a window that would reach past its monitor (or past the monitor's
// work area) inside it. The desktop is read over all of these places.
GdkRectangle possible_places(GtkWidget* window, const GdkRectangle& to) {
  GdkRectangle all = to;
  GdkMonitor* m = gdk_display_get_monitor_at_point(gtk_widget_get_display(window), to.x + to.width / 2,
                                                   to.y + to.height / 2);
  if (!m) return all;
  GdkRectangle bounds[2];
  gdk_monitor_get_geometry(m, &bounds[0]);
  gdk_monitor_get_workarea(m, &bounds[1]);
  for (const auto& b : bounds) {
    GdkRectangle inside = moved_inside(to, b);
    gdk_rectangle_union(&all, &inside, &all);
  }
  return all;
}

// The window manager's frame round a window that is no longer shown but whose
// frame still is (the window manager has not yet dealt with the hiding): the
// screen there holds the window's last frame, not the desktop. Physical
// pixels; empty when there is none.
GdkRectangle frame_left_up(GtkWidget* window) {
  GdkWindow* gw = gtk_widget_get_window(window);
  if (!gw) return {};
  GdkDisplay* gd = gdk_window_get_display(gw);
  Display* d = gdk_x11_display_get_xdisplay(gd);
  Window at = gdk_x11_window_get_xid(gw), frame = None;
  gdk_x11_display_error_trap_push(gd);
  for (int depth = 0; depth < 8; ++depth) {
    Window root = None, parent = None, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, at, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == None || parent == root) break;
    frame = at = parent;
  }
  GdkRectangle r{};
  XWindowAttributes a{};
  if (frame != None && XGetWindowAttributes(d, frame, &a) && a.map_state == IsViewable)
    r = {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
  gdk_x11_display_error_trap_pop_ignored(gd);
  return r;
}

// Reads the desktop beneath `to` (physical). Where the screen shows the window
// itself (`covered`, physical), what was read beneath it before is kept.
void read_beneath(Backdrop& b, const GdkRectangle& to, const GdkRectangle& covered) {
  GdkDisplay* gd = gtk_widget_get_display(b.window);
  gint64 started = g_get_monotonic_time();
  Picture fresh(read_root(gd, to));
  if (!fresh) {
    os::log(os::LogLevel::Warning, "backdrop", "the screen beneath a window could not be read");
    b.now = {};
    return;
  }
  GdkRectangle kept{};
  if (b.now.picture && gdk_rectangle_intersect(&covered, &b.now.at, &kept) &&
      gdk_rectangle_intersect(&kept, &to, &kept)) {
    cairo_t* cr = cairo_create(fresh.get());
    cairo_rectangle(cr, kept.x - to.x, kept.y - to.y, kept.width, kept.height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, b.now.picture.get(), b.now.at.x - to.x, b.now.at.y - to.y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  b.now = Beneath{std::move(fresh), to};
  // What the read cost, for the benchmarks: "beneath:<microseconds>".
  if (tracing_pages()) {
    const char* role = gtk_window_get_role(GTK_WINDOW(b.window));
    trace_mark(role ? role : "", "beneath:" + std::to_string(g_get_monotonic_time() - started));
  }
}

// Where the window is on the screen now (logical), as the server has it.
// Neither where it was asked to show nor what its configure events said will
// do: a window manager may move a window that reaches past its monitor inside
// it, and a window it takes into a new frame reports the frame's first place,
// the screen's corner, in the configure event that comes before the frame's
// move (and GTK gives a drawing in between). Painted from there, the desktop
// missed the window, whose pixels stayed black until the next drawing. One
// round trip a drawing, and only while the desktop is painted.
GdkPoint origin_now(GtkWidget* window, GdkPoint known) {
  if (GdkWindow* gw = gtk_widget_get_window(window)) gdk_window_get_origin(gw, &known.x, &known.y);
  return known;
}

gboolean on_draw(GtkWidget* window, cairo_t* cr, Shared& b) {
  if (!b->now.picture && !b->left) {
    b->painted.reset();
    return FALSE;
  }
  b->origin = origin_now(window, b->origin);
  int s = gtk_widget_get_scale_factor(window);
  GdkPoint o{b->origin.x * s, b->origin.y * s};
  // Until a move has reached the window, it is still where it was.
  const Beneath* under = b->left && b->left->at.x == o.x && b->left->at.y == o.y ? &*b->left : &b->now;
  b->painted = b->origin;
  if (!under->picture) return FALSE;
  cairo_save(cr);
  cairo_scale(cr, 1.0 / s, 1.0 / s);
  cairo_set_source_surface(cr, under->picture.get(), under->at.x - o.x, under->at.y - o.y);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_restore(cr);
  return FALSE;  // the window's own drawing, the page, comes over it
}

gboolean on_configure(GtkWidget* window, GdkEventConfigure* e, Shared& b) {
  b->origin = {e->x, e->y};
  int s = gtk_widget_get_scale_factor(window);
  if (b->left && b->now.at.x == e->x * s && b->now.at.y == e->y * s) b->left.reset();
  // A window that moved without a new drawing (the server keeps its pixels
  // when a window moves) shows the desktop of its last place.
  if (b->painted && (b->painted->x != e->x || b->painted->y != e->y)) gtk_widget_queue_draw(window);
  return FALSE;
}

void on_composited_changed(GdkScreen*, Shared& b) {
  if (composited(b->window)) {
    b->now = {};
    b->left.reset();
  }
  gtk_widget_queue_draw(b->window);
}

void on_destroy(GtkWidget* window, Shared& b) {
  g_signal_handler_disconnect(gtk_widget_get_screen(window), b->on_screen);
  g_object_set_data(G_OBJECT(window), kBackdropKey, nullptr);
}

}  // namespace

void paint_desktop_beneath(GtkWidget* window) {
  auto b = std::make_shared<Backdrop>();
  b->window = window;
  g_object_set_data(G_OBJECT(window), kBackdropKey, b.get());
  connect_signal<on_draw>(window, "draw", b);
  connect_signal<on_configure>(window, "configure-event", b);
  b->on_screen = connect_signal<on_composited_changed>(gtk_widget_get_screen(window), "composited-changed", b);
  connect_signal<on_destroy>(window, "destroy", b);
  GdkRectangle size = physical(window, planned_size(window));
  prepare_root_reads(gtk_widget_get_display(window), size.width, size.height);
}

void read_desktop_before_showing(GtkWidget* window) {
  Backdrop* b = backdrop_of(window);
  if (!b || gtk_widget_get_mapped(window)) return;
  b->left.reset();
  if (composited(window)) {
    b->now = {};
    return;
  }
  GdkRectangle to = planned_size(window);
  gtk_window_get_position(GTK_WINDOW(window), &to.x, &to.y);
  b->origin = {to.x, to.y};
  read_beneath(*b, physical(window, possible_places(window, to)), frame_left_up(window));
}

void read_desktop_before_moving(GtkWidget* window, const GdkRectangle& to) {
  Backdrop* b = backdrop_of(window);
  if (!b || !gtk_widget_get_mapped(window) || !b->now.picture) return;
  b->origin = origin_now(window, b->origin);
  GdkRectangle here{b->origin.x, b->origin.y, gtk_widget_get_allocated_width(window),
                    gtk_widget_get_allocated_height(window)};
  if (here.x == to.x && here.y == to.y && here.width == to.width && here.height == to.height) return;
  // Kept until the window is at its new place.
  Beneath was{Picture(cairo_surface_reference(b->now.picture.get())), b->now.at};
  read_beneath(*b, physical(window, to), physical(window, here));
  b->left = std::move(was);
}

}  // namespace pelk::shell
