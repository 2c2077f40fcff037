// A PNG of a screen region, read from the root window on a private connection
// (this runs on the commands' worker or a job's waiter thread, so no GDK),
// clipped to the screen first: outside the root window the read would fail.
// The picture shows what the user was looking at: a window of ours that is
// being hidden (the wheel, dismissed by the launch) is waited for until it is
// off the screen, and with a compositor until the screen is drawn again.
#include "shell/gtk/x11.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/gtk/root_pixels.hpp"
#include "shell/screen_geometry.hpp"

namespace pelk::shell {

namespace {

GdkPixbuf* to_pixbuf(XImage* im) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, im->width, im->height);
  if (!pb) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  bool fast = native_xrgb(im);
  for (int y = 0; y < im->height; ++y) {
    guchar* out = pixels + y * stride;
    const auto* in = reinterpret_cast<const std::uint32_t*>(im->data + y * im->bytes_per_line);
    for (int x = 0; x < im->width; ++x, out += 3) {
      if (fast) {
        out[0] = in[x] >> 16, out[1] = in[x] >> 8, out[2] = in[x];
      } else {
        auto [red, green, blue] = rgb_at(im, x, y);
        out[0] = red, out[1] = green, out[2] = blue;
      }
    }
  }
  return pb;
}

using Clock = std::chrono::steady_clock;

// How long a picture waits, at most, for our hidden windows to leave the
// screen, and for a compositor to draw the screen without them.
constexpr auto kHideWait = std::chrono::milliseconds(1000);
constexpr auto kRepaint = std::chrono::milliseconds(50);  // three frames at 60 Hz

// The X windows of ours that GTK has hidden (a hide asked for before this
// call has been carried out by then: the UI thread runs posts in order).
// Empty when the UI thread does not answer in time or no longer answers, or
// when called there.
std::vector<Window> hiding_windows(App& app, Clock::time_point until) {
  if (on_ui_thread(app)) return {};
  return call_on_ui<std::vector<Window>>(
      app,
      [&app] {
        std::vector<Window> out;
        for (auto& [label, win] : app.windows) {
          GdkWindow* gw = win.window ? gtk_widget_get_window(win.window) : nullptr;
          if (gw && GDK_IS_X11_WINDOW(gw) && !gtk_widget_get_visible(win.window)) out.push_back(GDK_WINDOW_XID(gw));
        }
        return out;
      },
      {}, until);
}

// The window and the window manager's frame around it (its ancestor just
// below the root), when there is one.
std::vector<Window> with_frame(Display* d, Window w) {
  std::vector<Window> out{w};
  Window at = w;
  for (int depth = 0; depth < 8; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, at, &root, &parent, &children, &n)) break;
    if (children) XFree(children);
    if (parent == 0 || parent == root) break;
    at = parent;
  }
  if (at != w) out.push_back(at);
  return out;
}

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Waits (bounded) until none of the windows is viewable; true when a window
// had to be waited for.
bool wait_unmapped(Display* d, const std::vector<Window>& windows, Clock::time_point until) {
  auto old_handler = XSetErrorHandler(ignore_x_error);  // a window may be gone meanwhile
  std::vector<Window> all;
  for (Window w : windows)
    for (Window f : with_frame(d, w)) all.push_back(f);
  bool waited = false;
  for (;;) {
    bool shown = false;
    for (Window w : all) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) shown = true;
    }
    if (!shown || Clock::now() >= until) break;
    waited = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  XSync(d, False);
  XSetErrorHandler(old_handler);
  return waited;
}

bool has_compositor(Display* d) {
  std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
  Atom a = XInternAtom(d, name.c_str(), False);
  return XGetSelectionOwner(d, a) != None;
}

}  // namespace

Status take_screenshot(App& app, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const std::string& path) {
  auto until = Clock::now() + kHideWait;
  std::vector<Window> hiding = hiding_windows(app, until);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the X display");
  if (!hiding.empty()) {
    wait_unmapped(d, hiding, until);
    if (has_compositor(d)) std::this_thread::sleep_for(kRepaint);
  }
  Rect screen{0, 0, static_cast<std::uint32_t>(DisplayWidth(d, DefaultScreen(d))),
              static_cast<std::uint32_t>(DisplayHeight(d, DefaultScreen(d)))};
  auto r = clip_rect(x, y, width, height, screen);
  if (!r) {
    XCloseDisplay(d);
    return fail("the region is outside the screen");
  }
  XImage* im = XGetImage(d, DefaultRootWindow(d), r->x, r->y, r->width, r->height, AllPlanes, ZPixmap);
  auto pb = Owned<GdkPixbuf>::take(im ? to_pixbuf(im) : nullptr);
  if (im) XDestroyImage(im);
  XCloseDisplay(d);
  if (!pb) return fail("the screen could not be read");
  GError* err = nullptr;
  gboolean saved = gdk_pixbuf_save(pb.get(), path.c_str(), "png", &err, nullptr);
  pb.reset();
  if (!saved) {
    std::string msg = err ? err->message : "the picture could not be saved";
    g_clear_error(&err);
    return fail(msg);
  }
  return {};
}

}  // namespace pelk::shell
