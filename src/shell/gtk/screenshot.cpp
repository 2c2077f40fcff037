// A PNG of a screen region, read from the root window on a private connection
// (this may run on a job's waiter thread, so no GDK), clipped to the screen
// first: outside the root window the read would fail.
#include "shell/gtk/x11.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "shell/gtk/app_impl.hpp"
#include "shell/gtk/owned.hpp"
#include "shell/screen_geometry.hpp"

namespace pelk::shell {

namespace {

int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int width_of(unsigned long mask) {
  mask >>= shift_of(mask);
  int n = 0;
  while (mask & 1) {
    mask >>= 1;
    ++n;
  }
  return n;
}

unsigned char channel(unsigned long pixel, unsigned long mask) {
  int bits = width_of(mask);
  if (bits == 0) return 0;
  unsigned long v = (pixel & mask) >> shift_of(mask);
  return static_cast<unsigned char>(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1ul << bits) - 1));
}

GdkPixbuf* to_pixbuf(XImage* im) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, im->width, im->height);
  if (!pb) return nullptr;
  guchar* pixels = gdk_pixbuf_get_pixels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  bool fast = im->bits_per_pixel == 32 && im->byte_order == LSBFirst && im->red_mask == 0xff0000 &&
              im->green_mask == 0xff00 && im->blue_mask == 0xff;
  for (int y = 0; y < im->height; ++y) {
    guchar* out = pixels + y * stride;
    const auto* in = reinterpret_cast<const unsigned char*>(im->data + y * im->bytes_per_line);
    for (int x = 0; x < im->width; ++x, out += 3) {
      if (fast) {
        out[0] = in[4 * x + 2], out[1] = in[4 * x + 1], out[2] = in[4 * x];
      } else {
        unsigned long p = XGetPixel(im, x, y);
        out[0] = channel(p, im->red_mask), out[1] = channel(p, im->green_mask), out[2] = channel(p, im->blue_mask);
      }
    }
  }
  return pb;
}

}  // namespace

Status take_screenshot(App&, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                       const std::string& path) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("cannot open the X display");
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
