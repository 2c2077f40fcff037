/* The hot-key benchmark's presser and screen reader. Presses Ctrl+Alt+Space
 * over two terminals in turn (the terminal of press i is TERMINALS[i % 2],
 * each a project with its own ring), waits for the wheel's MapNotify, then
 * reads a box of the screen (X Y W H: a band across the wheel) again and
 * again until SETTLE-MS after the map, and counts the reads that look like
 * the OTHER project's settled ring (REF files: raw RGB of the box, 3 bytes a
 * pixel, as `convert x.png rgb:x.rgb` writes it). A read looks like a picture when fewer than 2% of
 * its pixels differ from it by more than 8%. Then it hands the focus to the
 * next press's terminal (the wheel goes on focus loss) and waits for the
 * UnmapNotify. One line per press:
 *   MAP-MS PRESS-WALL-US READS OTHER-RING-READS
 * The first few reads that showed the other ring are written to ARTIFACTS as
 * PPM pictures.
 *   hotkey_frames PRESSES WHEEL TERM-A TERM-B REF-A REF-B X Y W H SETTLE-MS ARTIFACTS */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long long wall_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

/* Waits up to 3 s for an event of `type` on `w`. */
static int wait_for(Display *d, Window w, int type) {
  double end = now_ms() + 3000;
  while (now_ms() < end) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == type && e.xany.window == w) return 1;
    }
    struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
    poll(&p, 1, 5);
  }
  return 0;
}

static void activate(Display *d, Window w) {
  XEvent e = {0};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2; /* a pager: honoured at once */
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

static Window active_window(Display *d) {
  Atom type;
  int format;
  unsigned long n, left;
  unsigned char *data = 0;
  Window w = None;
  if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                         XA_WINDOW, &type, &format, &n, &left, &data) == Success && data && n == 1)
    w = *(Window *)data;
  if (data) XFree(data);
  return w;
}

/* Waits up to 2 s for `w` to be the active window. */
static int wait_active(Display *d, Window w) {
  double end = now_ms() + 2000;
  while (now_ms() < end) {
    if (active_window(d) == w) return 1;
    usleep(2000);
  }
  return 0;
}

static unsigned char *read_ref(const char *path, size_t size) {
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  unsigned char *p = malloc(size);
  size_t got = fread(p, 1, size, f);
  fclose(f);
  if (got != size) { free(p); return 0; }
  return p;
}

static int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) { mask >>= 1; ++s; }
  return s;
}

/* The box as RGB, 3 bytes a pixel. */
static int grab(Display *d, int x, int y, int w, int h, unsigned char *rgb) {
  XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, w, h, AllPlanes, ZPixmap);
  if (!img) return 0;
  int rs = shift_of(img->red_mask), gs = shift_of(img->green_mask), bs = shift_of(img->blue_mask);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      unsigned long px = img->bits_per_pixel == 32 ? ((unsigned int *)(img->data + j * img->bytes_per_line))[i]
                                                   : XGetPixel(img, i, j);
      unsigned char *o = rgb + 3 * ((size_t)j * w + i);
      o[0] = (px & img->red_mask) >> rs;
      o[1] = (px & img->green_mask) >> gs;
      o[2] = (px & img->blue_mask) >> bs;
    }
  XDestroyImage(img);
  return 1;
}

/* Pixels whose colour is more than 8% away (root mean square of the channels). */
static long differing(const unsigned char *a, const unsigned char *b, size_t pixels) {
  const long limit = (long)(0.08 * 255 * 0.08 * 255 * 3);
  long n = 0;
  for (size_t k = 0; k < pixels; ++k) {
    long dr = a[3 * k] - b[3 * k], dg = a[3 * k + 1] - b[3 * k + 1], db = a[3 * k + 2] - b[3 * k + 2];
    if (dr * dr + dg * dg + db * db > limit) ++n;
  }
  return n;
}

static void save_ppm(const char *dir, int press, int read, const unsigned char *rgb, int w, int h) {
  char path[4096];
  snprintf(path, sizeof path, "%s/press%03d-read%02d.ppm", dir, press, read);
  FILE *f = fopen(path, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  fwrite(rgb, 1, (size_t)w * h * 3, f);
  fclose(f);
}

int main(int argc, char **argv) {
  if (argc < 13) { fprintf(stderr, "usage: see the file's head\n"); return 2; }
  int n = atoi(argv[1]);
  Window wheel = strtoul(argv[2], 0, 0);
  Window term[2] = {strtoul(argv[3], 0, 0), strtoul(argv[4], 0, 0)};
  int x = atoi(argv[7]), y = atoi(argv[8]), w = atoi(argv[9]), h = atoi(argv[10]);
  int settle_ms = atoi(argv[11]);
  const char *artifacts = argv[12];
  size_t pixels = (size_t)w * h;
  unsigned char *ref[2] = {read_ref(argv[5], pixels * 3), read_ref(argv[6], pixels * 3)};
  if (!ref[0] || !ref[1]) { fprintf(stderr, "cannot read the ring pictures\n"); return 2; }
  unsigned char *shot = malloc(pixels * 3);
  const long alike = (long)(pixels * 0.02);
  Display *d = XOpenDisplay(0);
  if (!d) return 2;
  XSelectInput(d, wheel, StructureNotifyMask);
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), alt = XKeysymToKeycode(d, XK_Alt_L),
          space = XKeysymToKeycode(d, XK_space);
  int saved = 0;
  activate(d, term[0]);
  if (!wait_active(d, term[0])) { fprintf(stderr, "the first terminal never became active\n"); return 1; }
  usleep(50000);
  for (int i = 0; i < n; ++i) {
    int other = (i + 1) % 2;
    double t0 = now_ms();
    long long pressed = wall_us();
    XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, alt, True, 0);
    XTestFakeKeyEvent(d, space, True, 0);
    XTestFakeKeyEvent(d, space, False, 0);
    XTestFakeKeyEvent(d, alt, False, 0);
    XTestFakeKeyEvent(d, ctrl, False, 0);
    XFlush(d);
    if (!wait_for(d, wheel, MapNotify)) { fprintf(stderr, "press %d: the wheel never came\n", i); return 1; }
    double mapped = now_ms();
    int reads = 0, wrong = 0;
    while (now_ms() - mapped < settle_ms) {
      if (!grab(d, x, y, w, h, shot)) break;
      ++reads;
      if (differing(shot, ref[other], pixels) < alike) {
        ++wrong;
        if (saved < 20 && artifacts[0]) save_ppm(artifacts, i, reads, shot, w, h), ++saved;
      }
      usleep(4000);
    }
    printf("%.3f %lld %d %d\n", mapped - t0, pressed, reads, wrong);
    fflush(stdout);
    activate(d, term[other]);
    if (!wait_for(d, wheel, UnmapNotify)) { fprintf(stderr, "press %d: the wheel never went\n", i); return 1; }
    if (!wait_active(d, term[other])) fprintf(stderr, "press %d: the next terminal is not active\n", i);
    usleep(50000);
  }
  return 0;
}
