// Pixels of the screen (see root_pixels.hpp). A read through shared memory
// costs the server one copy into a segment both sides map; a plain XGetImage
// sends the same bytes down the connection. The segment is private to the
// program (0600, removed as soon as both sides have it) and is kept for the
// next read; a server that cannot attach it (a display on another machine)
// gets plain reads from then on.
#include "shell/gtk/root_pixels.hpp"

#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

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

// The UI thread's shared segment; only that thread reads the screen this way.
struct Segment {
  Display* display = nullptr;  // attached on this connection
  XShmSegmentInfo info{};
  std::size_t size = 0;
  bool refused = false;  // plain reads from now on
};

Segment& segment() {
  static Segment s;
  return s;
}

void drop_segment(Segment& s) {
  if (s.display) XShmDetach(s.display, &s.info);
  if (s.info.shmaddr) shmdt(s.info.shmaddr);
  s.display = nullptr;
  s.info = {};
  s.size = 0;
}

// A segment of at least `bytes` attached on `d`; false for plain reads.
bool attach_segment(GdkDisplay* gd, Display* d, std::size_t bytes) {
  Segment& s = segment();
  if (s.refused) return false;
  if (s.display == d && s.size >= bytes) return true;
  drop_segment(s);
  // Room for a somewhat larger read without a new segment.
  bytes += bytes / 2;
  int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  void* at = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    s.refused = true;
    return false;
  }
  s.info.shmid = id;
  s.info.shmaddr = static_cast<char*>(at);
  s.info.readOnly = False;
  gdk_x11_display_error_trap_push(gd);
  XShmAttach(d, &s.info);
  XSync(d, False);
  bool refused = gdk_x11_display_error_trap_pop(gd) != 0;
  // The segment goes once the last of the two sides lets it go.
  shmctl(id, IPC_RMID, nullptr);
  if (refused) {
    shmdt(at);
    s.info = {};
    s.refused = true;
    return false;
  }
  s.display = d;
  s.size = bytes;
  return true;
}

// The screen's `r` (inside the screen) as an XImage, or null; `shared` tells
// whether the image's pixels lie in the segment.
XImage* read_image(GdkDisplay* gd, Display* d, const GdkRectangle& r, bool& shared) {
  int screen = DefaultScreen(d);
  Window root = RootWindow(d, screen);
  Visual* visual = DefaultVisual(d, screen);
  auto depth = static_cast<unsigned>(DefaultDepth(d, screen));
  auto w = static_cast<unsigned>(r.width), h = static_cast<unsigned>(r.height);
  shared = false;
  if (XShmQueryExtension(d)) {
    XShmSegmentInfo probe{};
    XImage* im = XShmCreateImage(d, visual, depth, ZPixmap, nullptr, &probe, w, h);
    if (im && attach_segment(gd, d, static_cast<std::size_t>(im->bytes_per_line) * h)) {
      im->obdata = reinterpret_cast<char*>(&segment().info);
      im->data = segment().info.shmaddr;
      gdk_x11_display_error_trap_push(gd);
      Bool ok = XShmGetImage(d, root, im, r.x, r.y, AllPlanes);
      if (gdk_x11_display_error_trap_pop(gd) == 0 && ok) {
        shared = true;
        return im;
      }
    }
    if (im) {
      im->data = nullptr;  // the segment's, kept for the next read
      XDestroyImage(im);
    }
  }
  gdk_x11_display_error_trap_push(gd);
  XImage* im = XGetImage(d, root, r.x, r.y, w, h, AllPlanes, ZPixmap);
  gdk_x11_display_error_trap_pop_ignored(gd);
  return im;
}

}  // namespace

std::array<unsigned char, 3> rgb_at(XImage* im, int x, int y) {
  unsigned long p = XGetPixel(im, x, y);
  return {channel(p, im->red_mask), channel(p, im->green_mask), channel(p, im->blue_mask)};
}

bool native_xrgb(const XImage* im) {
  int native = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
  return im->bits_per_pixel == 32 && im->byte_order == native && im->red_mask == 0xff0000 && im->green_mask == 0xff00 &&
         im->blue_mask == 0xff;
}

cairo_surface_t* read_root(GdkDisplay* gd, const GdkRectangle& r) {
  Display* d = gdk_x11_display_get_xdisplay(gd);
  int screen = DefaultScreen(d);
  GdkRectangle whole{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)}, in{};
  if (r.width <= 0 || r.height <= 0 || !gdk_rectangle_intersect(&r, &whole, &in)) return nullptr;
  bool shared = false;
  XImage* im = read_image(gd, d, in, shared);
  if (!im) return nullptr;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.width, r.height);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    if (shared) im->data = nullptr;
    XDestroyImage(im);
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_flush(out);
  unsigned char* data = cairo_image_surface_get_data(out);
  int stride = cairo_image_surface_get_stride(out);
  bool plain = native_xrgb(im);
  for (int y = 0; y < in.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y + in.y - r.y) * stride) +
                (in.x - r.x);
    if (plain) {
      std::memcpy(row, im->data + static_cast<std::ptrdiff_t>(y) * im->bytes_per_line,
                  static_cast<std::size_t>(in.width) * 4);
      continue;
    }
    for (int x = 0; x < in.width; ++x) {
      auto [red, green, blue] = rgb_at(im, x, y);
      row[x] = (std::uint32_t{red} << 16) | (std::uint32_t{green} << 8) | blue;
    }
  }
  cairo_surface_mark_dirty(out);
  if (shared) im->data = nullptr;  // the segment's, kept for the next read
  XDestroyImage(im);
  return out;
}

void prepare_root_reads(GdkDisplay* gd, int width, int height) {
  if (cairo_surface_t* s = read_root(gd, {0, 0, width, height})) cairo_surface_destroy(s);
}

}  // namespace pelk::shell
