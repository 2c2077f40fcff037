// The X shape of the wheel and the tray panel when no compositor runs.
//
// Both windows are see-through around what their pages draw: the ring with
// its tabs, the panel's rounded rectangle. That needs a compositing manager;
// without one (no owner of the _NET_WM_CM_S<screen> selection, as on many
// tiling desktops) the see-through parts are black, and the user would see a
// black square around the wheel. Then the window gets an X shape that keeps
// only the disc of the ring and the strip of the tabs, or the panel. The shape
// follows a compositor that starts or stops: GDK watches the selection and
// tells us on the UI thread.
#include "shell/gtk/x11.hpp"

#include <cmath>
#include <string>

#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

namespace {

// In the window's logical pixels, as the pages lay themselves out.
constexpr int kWheelCentre = 230;
constexpr int kWheelDiscRadius = 214;  // ring 190, hot pop-out 16, halo and its glow
constexpr int kTabsTop = 474, kTabsBottom = 512, kTabsLeft = 30, kTabsRight = 430;
constexpr int kPanelMargin = 8, kPanelRadius = 18;

bool compositor_running(GdkScreen* screen) {
  GdkDisplay* gd = gdk_screen_get_display(screen);
  Display* d = gdk_x11_display_get_xdisplay(gd);
  std::string name = "_NET_WM_CM_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  Atom selection = XInternAtom(d, name.c_str(), False);
  return XGetSelectionOwner(d, selection) != None;
}

// A disc as one band of pixels per row.
void add_disc(cairo_region_t* r, int cx, int cy, int radius) {
  for (int y = cy - radius; y < cy + radius; ++y) {
    double dy = y + 0.5 - cy;
    double half = std::sqrt(static_cast<double>(radius) * radius - dy * dy);
    int x0 = static_cast<int>(std::floor(cx - half)), x1 = static_cast<int>(std::ceil(cx + half));
    cairo_rectangle_int_t row{x0, y, x1 - x0, 1};
    cairo_region_union_rectangle(r, &row);
  }
}

void add_rounded_rect(cairo_region_t* r, int x, int y, int w, int h, int radius) {
  cairo_rectangle_int_t middle{x, y + radius, w, h - 2 * radius};
  cairo_region_union_rectangle(r, &middle);
  for (int i = 0; i < radius; ++i) {
    double dy = radius - (i + 0.5);
    int inset = static_cast<int>(std::floor(radius - std::sqrt(static_cast<double>(radius) * radius - dy * dy)));
    cairo_rectangle_int_t top{x + inset, y + i, w - 2 * inset, 1};
    cairo_rectangle_int_t bottom{x + inset, y + h - 1 - i, w - 2 * inset, 1};
    cairo_region_union_rectangle(r, &top);
    cairo_region_union_rectangle(r, &bottom);
  }
}

// The part of the window its page draws on; null for windows kept whole.
cairo_region_t* drawn_region(const WindowConfig& c) {
  int w = static_cast<int>(c.width), h = static_cast<int>(c.height);
  if (c.label == "wheel") {
    cairo_region_t* r = cairo_region_create();
    add_disc(r, kWheelCentre, kWheelCentre, kWheelDiscRadius);
    cairo_rectangle_int_t tabs{kTabsLeft, kTabsTop, kTabsRight - kTabsLeft, kTabsBottom - kTabsTop};
    cairo_region_union_rectangle(r, &tabs);
    return r;
  }
  if (c.label == "menu") {
    cairo_region_t* r = cairo_region_create();
    add_rounded_rect(r, kPanelMargin, kPanelMargin, w - 2 * kPanelMargin, h - 2 * kPanelMargin, kPanelRadius);
    return r;
  }
  return nullptr;
}

struct ShapeRef {
  GtkWidget* window;
  WindowConfig config;
};

void apply_shape(GtkWidget* window, const WindowConfig& c) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  // A window that did not get a visual with an alpha channel stays opaque
  // even under a compositor: it keeps its shape.
  GdkVisual* visual = gtk_widget_get_visual(window);
  bool see_through = visual && visual == gdk_screen_get_rgba_visual(screen) && compositor_running(screen);
  cairo_region_t* r = see_through ? nullptr : drawn_region(c);
  gtk_widget_shape_combine_region(window, r);
  if (r) cairo_region_destroy(r);
}

void on_composited_changed(GdkScreen*, gpointer data) {
  auto* ref = static_cast<ShapeRef*>(data);
  apply_shape(ref->window, ref->config);
}

void on_window_destroy(GtkWidget* window, gpointer data) {
  g_signal_handlers_disconnect_by_func(gtk_widget_get_screen(window), reinterpret_cast<gpointer>(on_composited_changed),
                                       data);
  delete static_cast<ShapeRef*>(data);
}

}  // namespace

// Shapes a transparent configured window now and whenever a compositor
// starts or stops.
void follow_compositor(GtkWidget* window, const WindowConfig& c) {
  if (!c.transparent) return;
  cairo_region_t* probe = drawn_region(c);
  if (!probe) return;
  cairo_region_destroy(probe);
  auto* ref = new ShapeRef{window, c};
  apply_shape(window, c);
  g_signal_connect(gtk_widget_get_screen(window), "composited-changed", G_CALLBACK(on_composited_changed), ref);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), ref);
}

}  // namespace pelk::shell
