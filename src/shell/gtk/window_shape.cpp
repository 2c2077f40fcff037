// The X shape of the wheel and the tray panel when no compositor runs.
//
// Both windows are see-through around what their pages draw: the segments,
// the hub and the tab pills; the panel's rounded rectangle at its live
// height. That needs a compositing manager; without one (no owner of the
// _NET_WM_CM_S<screen> selection, as on many tiling desktops) the see-through
// parts are black. Then the window gets an X shape that keeps exactly what the
// page draws: each time the page's content has changed and its transitions
// have ended, a snapshot of the page (clear background) gives the pixels that
// are drawn, and those become the shape. Until the first snapshot the shape is
// the page's largest extent. The shape follows a compositor that starts or
// stops: GDK watches the selection and tells us on the UI thread. While the
// page's drawing is held back (page_view.cpp) the shape keeps only two corner
// pixels: a held view is drawn nearly clear, which without a compositor is
// black wherever the shape lets it show.
#include "shell/gtk/x11.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/gtk/callbacks.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/web.hpp"

namespace pelk::shell {

namespace {

// In the window's logical pixels, as the pages lay themselves out.
constexpr int kWheelCentre = 230;
constexpr int kWheelDiscRadius = 214;  // ring 190, hot pop-out 16, halo and its glow
constexpr int kTabsTop = 474, kTabsBottom = 516, kTabsLeft = 0, kTabsRight = 460;
constexpr int kPanelMargin = 8, kPanelRadius = 18;
// A pixel at least this opaque (of 255) is part of the shape: the faintest
// fill a page draws (an empty segment's) is kept, most of a soft shadow not.
constexpr int kDrawnAlpha = 64;
constexpr guint kRepaintAgainMs = 150;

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

// The most a page can draw on, before its first snapshot; null for windows
// kept whole.
cairo_region_t* largest_region(const WindowConfig& c) {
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

// The pixels of a snapshot that are drawn, in the window's logical pixels:
// runs of opaque enough pixels, row by row.
cairo_region_t* drawn_region(cairo_surface_t* surface) {
  cairo_region_t* r = cairo_region_create();
  cairo_surface_t* image = cairo_surface_map_to_image(surface, nullptr);
  if (cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32) {
    cairo_surface_unmap_image(surface, image);
    return r;
  }
  cairo_surface_flush(image);
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(surface, &sx, &sy);
  int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    int x = 0;
    while (x < w) {
      while (x < w && static_cast<int>(row[x] >> 24) < kDrawnAlpha) ++x;
      int from = x;
      while (x < w && static_cast<int>(row[x] >> 24) >= kDrawnAlpha) ++x;
      if (x == from) continue;
      int x0 = static_cast<int>(std::floor(from / sx)), x1 = static_cast<int>(std::ceil(x / sx));
      int y0 = static_cast<int>(std::floor(y / sy)), y1 = static_cast<int>(std::ceil((y + 1) / sy));
      cairo_rectangle_int_t run{x0, y0, x1 - x0, y1 - y0};
      cairo_region_union_rectangle(r, &run);
    }
  }
  cairo_surface_unmap_image(surface, image);
  // The engine's compositing draws the view only over the shape's extents,
  // laid from the window's corner: a shape that does not reach every edge
  // loses the bottom and right of what the page draws. One pixel at two
  // opposite corners makes the extents the whole window.
  int right = static_cast<int>(std::ceil(w / sx)) - 1, bottom = static_cast<int>(std::ceil(h / sy)) - 1;
  cairo_rectangle_int_t top_right{right, 0, 1, 1};
  cairo_rectangle_int_t bottom_left{0, bottom, 1, 1};
  cairo_region_union_rectangle(r, &top_right);
  cairo_region_union_rectangle(r, &bottom_left);
  return r;
}

// Shared by the window's handlers and the calls into its page; it goes with
// the last of them.
struct ShapeRef {
  GtkWidget* window;
  WebKitWebView* view;
  WindowConfig config;
  double seen = 0;                    // the page's change count at the last snapshot
  bool destroyed = false;             // the window went while a call was pending
  int pending = 0;                    // calls into the page not yet answered
  bool held = false;                  // the page's drawing is held back
  cairo_region_t* wanted = nullptr;   // the shape once not held; null: none
  gulong on_screen = 0, on_load = 0;  // handlers that go with the window

  ShapeRef(GtkWidget* w, WebKitWebView* v, WindowConfig c) : window(w), view(v), config(std::move(c)) {}
  ShapeRef(const ShapeRef&) = delete;
  ShapeRef& operator=(const ShapeRef&) = delete;
  ~ShapeRef() {
    if (wanted) cairo_region_destroy(wanted);
  }
};
using SharedShape = std::shared_ptr<ShapeRef>;

constexpr const char* kShapeKey = "pelk-shape";

// Two pixels at opposite corners: the extents stay the whole window (see
// drawn_region), so the view's frames keep being drawn, and nothing shows.
cairo_region_t* corners_region(GtkWidget* window) {
  int w = gtk_widget_get_allocated_width(window), h = gtk_widget_get_allocated_height(window);
  cairo_region_t* r = cairo_region_create();
  cairo_rectangle_int_t top_right{w > 1 ? w - 1 : 0, 0, 1, 1};
  cairo_rectangle_int_t bottom_left{0, h > 1 ? h - 1 : 0, 1, 1};
  cairo_region_union_rectangle(r, &top_right);
  cairo_region_union_rectangle(r, &bottom_left);
  return r;
}

bool needs_shape(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  // A window that did not get a visual with an alpha channel stays opaque
  // even under a compositor: it keeps its shape.
  GdkVisual* visual = gtk_widget_get_visual(window);
  return !(visual && visual == gdk_screen_get_rgba_visual(screen) && compositor_running(screen));
}

// Sets the shape on the window's own X window and sends it to the server at
// once: the next frame the server shows is cut to it.
void put_shape(GtkWidget* window, cairo_region_t* r) {
  gtk_widget_shape_combine_region(window, r);
  if (GdkWindow* gw = gtk_widget_get_window(window)) gdk_display_flush(gdk_window_get_display(gw));
  // What a new shape adds is not always painted by the next frame (it stays
  // black until the page changes again, seen most after the window maps):
  // whole repaints once the new shape is in place, and again a little later,
  // fill it.
  auto repaint = [w = Owned<GtkWidget>::share(window)] { gtk_widget_queue_draw(w.get()); };
  idle_once(repaint);
  timeout_once(kRepaintAgainMs, repaint);
}

// Keeps `r` (borrowed; null for no shape) as the window's shape, put on the
// window now unless the page is held back.
void set_shape(ShapeRef& ref, cairo_region_t* r) {
  if (ref.wanted) cairo_region_destroy(ref.wanted);
  ref.wanted = r ? cairo_region_copy(r) : nullptr;
  if (ref.held && r) {
    cairo_region_t* corners = corners_region(ref.window);
    put_shape(ref.window, corners);
    cairo_region_destroy(corners);
  } else {
    put_shape(ref.window, r);
  }
}

void apply_largest(ShapeRef& ref) {
  cairo_region_t* r = needs_shape(ref.window) ? largest_region(ref.config) : nullptr;
  set_shape(ref, r);
  if (r) cairo_region_destroy(r);
}

// Waits in the page for a change after `seen` (nodes, attributes or text
// anywhere in the document), then for its transitions to end and two frames
// to show it; answers the change count. Endless animations (the halo, a
// spinning icon) never end and are not waited for.
constexpr const char* kWaitSettled =
    "if (window.__pelkShapeChanges === undefined) {"
    "  window.__pelkShapeChanges = 1;"
    "  new MutationObserver(() => { window.__pelkShapeChanges++; }).observe(document.documentElement,"
    "    { subtree: true, childList: true, attributes: true, characterData: true });"
    "}"
    "const frame = () => new Promise(r => requestAnimationFrame(() => r()));"
    "while (window.__pelkShapeChanges <= seen) await frame();"
    "for (;;) {"
    "  const at = window.__pelkShapeChanges;"
    "  await frame(); await frame();"
    "  const ending = document.getAnimations().filter(a => a.playState === 'running' &&"
    "    a.effect && a.effect.getComputedTiming().iterations !== Infinity);"
    "  await Promise.all(ending.map(a => a.finished.catch(() => {})));"
    "  if (ending.length === 0 && at === window.__pelkShapeChanges) return at;"
    "}";

void wait_settled(const SharedShape& ref);

void on_snapshot(GObject* view, GAsyncResult* res, SharedShape& ref) {
  GError* err = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &err);
  g_clear_error(&err);
  if (!ref->destroyed && surface && needs_shape(ref->window)) {
    cairo_region_t* r = drawn_region(surface);
    set_shape(*ref, r);
    cairo_region_destroy(r);
  }
  if (surface) cairo_surface_destroy(surface);
  if (!ref->destroyed) wait_settled(ref);
  --ref->pending;
}

void on_settled(GObject* view, GAsyncResult* res, SharedShape& ref) {
  GError* err = nullptr;
  auto v = Owned<JSCValue>::take(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &err));
  g_clear_error(&err);
  if (!ref->destroyed) {
    if (v && jsc_value_is_number(v.get())) ref->seen = jsc_value_to_double(v.get());
    if (!v) {
      // A page that reloads drops the call: wait again in the new page.
      ref->seen = 0;
      wait_settled(ref);
    } else if (needs_shape(ref->window)) {
      ++ref->pending;
      call_async<on_snapshot>(webkit_web_view_get_snapshot, SharedShape(ref), ref->view, WEBKIT_SNAPSHOT_REGION_VISIBLE,
                              WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND, nullptr);
    } else {
      wait_settled(ref);
    }
  }
  --ref->pending;
}

void wait_settled(const SharedShape& ref) {
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "seen", "d", ref->seen);
  auto values = Owned<GVariant, VariantRefs>::take(g_variant_ref_sink(g_variant_dict_end(&args)));
  ++ref->pending;
  call_async<on_settled>(webkit_web_view_call_async_javascript_function, SharedShape(ref), ref->view, kWaitSettled, -1,
                         values.get(), nullptr, nullptr, nullptr);
}

void on_composited_changed(GdkScreen*, SharedShape& ref) {
  apply_largest(*ref);
  // The next settled change draws the exact shape again; ask for one now.
  ref->seen = 0;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, SharedShape& ref) {
  if (event != WEBKIT_LOAD_FINISHED || ref->pending > 0) return;
  wait_settled(ref);
}

void on_window_destroy(GtkWidget* window, SharedShape& ref) {
  g_signal_handler_disconnect(gtk_widget_get_screen(window), ref->on_screen);
  g_signal_handler_disconnect(ref->view, ref->on_load);
  g_object_set_data(G_OBJECT(ref->view), kShapeKey, nullptr);
  // Answers still pending see this and stop.
  ref->destroyed = true;
}

}  // namespace

// Shapes a transparent configured window now, to what its page draws after
// each change, and whenever a compositor starts or stops.
void follow_compositor(GtkWidget* window, GtkWidget* view, const WindowConfig& c) {
  if (!c.transparent || !view) return;
  cairo_region_t* probe = largest_region(c);
  if (!probe) return;
  cairo_region_destroy(probe);
  auto ref = std::make_shared<ShapeRef>(window, WEBKIT_WEB_VIEW(view), c);
  g_object_set_data(G_OBJECT(view), kShapeKey, ref.get());
  apply_largest(*ref);
  ref->on_screen = connect_signal<on_composited_changed>(gtk_widget_get_screen(window), "composited-changed", ref);
  ref->on_load = connect_signal<on_load_changed>(view, "load-changed", ref);
  connect_signal<on_window_destroy>(window, "destroy", ref);
}

// Cuts a shaped window down to nothing visible while its page's drawing is
// held back, and gives it its shape again after.
void hold_shape(GtkWidget* view, bool held) {
  auto* ref = static_cast<ShapeRef*>(g_object_get_data(G_OBJECT(view), kShapeKey));
  if (!ref || ref->held == held) return;
  ref->held = held;
  cairo_region_t* r = ref->wanted ? cairo_region_copy(ref->wanted) : nullptr;
  set_shape(*ref, r);
  if (r) cairo_region_destroy(r);
}

}  // namespace pelk::shell
