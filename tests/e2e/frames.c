/* What the screen showed in a box while something happened, read after read,
 * for the desktop tests and benchmarks of the see-through windows. Pictures
 * are raw RGB, 3 bytes a pixel, as `convert x.png rgb:x.rgb` writes them.
 *
 *   frames record X Y W H MS OUT ACTION [GAP-US]
 *     does ACTION with XTest, then reads the box of the screen (through shared
 *     memory) again and again for MS milliseconds, GAP-US microseconds apart
 *     (3000 by default), appending every read to OUT and printing its time
 *     (milliseconds after the action), one a line.
 *     ACTION: key:NAME[+NAME...] (pressed in order, let go in reverse; ctrl,
 *     alt, shift or X key names such as space and Tab) or click:X,Y[,AX,AY] (the
 *     pointer moved there, button 1 clicked, then the pointer moved on to AX,
 *     AY, where it raises no tooltip).
 *
 *   frames judge W H READS WORST PICTURE...
 *     checks that each of READS shows only what the PICTURES (the box as it
 *     can rightly show: the desktop beneath with the window away, the window
 *     settled before and after) show near each pixel: each channel lies within
 *     the range they span within 8 pixels of it (an entrance moves and fades
 *     what it draws), give or take 8%. A blend of them, an edge on its way,
 *     are in range; black where none is dark, a colour none has there, are
 *     not. Prints one line; writes the read with the most pixels out of range
 *     to WORST (PPM; "-" for none). Exits 1 when a read has one.
 *
 *   frames dark W H READS WORST PICTURE...
 *     the same, counting only pixels darker than the range: black or a
 *     shadow where none is, not a glint the window draws on its way in.
 *
 *   frames unlike W H PICTURE READS
 *     prints how many of READS look like PICTURE (fewer than 2% of their
 *     pixels more than 8% apart from it); exits 1 when one does.
 *
 *   frames first W H SETTLED READS
 *     prints the number (from 0) of the first read that looks like SETTLED,
 *     or -1.
 *
 *   frames departs W H PICTURE READS
 *     prints the number of the first read that does not look like PICTURE
 *     (the desktop before a window came), or -1.
 *
 *   frames either W H READS WORST PICTURE...
 *     checks that each of READS is one of the PICTURES (a window that shows
 *     at once, with nothing in between: the desktop before it, the window
 *     settled): fewer than 0.25% of its pixels more than 8% apart from one of
 *     them. Prints one line; writes the read farthest from all of them to
 *     WORST (PPM; "-" for none). Exits 1 when a read is none of them. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

enum { kNear = 8, kTolerance = 20 };

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int shift_of(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}

static void to_rgb(XImage *im, unsigned char *rgb) {
  int rs = shift_of(im->red_mask), gs = shift_of(im->green_mask), bs = shift_of(im->blue_mask);
  for (int y = 0; y < im->height; ++y)
    for (int x = 0; x < im->width; ++x) {
      unsigned long px = XGetPixel(im, x, y);
      unsigned char *o = rgb + 3 * ((size_t)y * im->width + x);
      o[0] = (px & im->red_mask) >> rs, o[1] = (px & im->green_mask) >> gs, o[2] = (px & im->blue_mask) >> bs;
    }
}

static KeyCode keycode(Display *d, const char *name) {
  const char *sym = !strcmp(name, "ctrl") ? "Control_L" : !strcmp(name, "alt") ? "Alt_L"
                  : !strcmp(name, "shift") ? "Shift_L" : name;
  KeySym ks = XStringToKeysym(sym);
  return ks == NoSymbol ? 0 : XKeysymToKeycode(d, ks);
}

static int act(Display *d, const char *action) {
  if (strncmp(action, "click:", 6) == 0) {
    int x, y, ax, ay;
    int n = sscanf(action + 6, "%d,%d,%d,%d", &x, &y, &ax, &ay);
    if (n != 2 && n != 4) return 0;
    XTestFakeMotionEvent(d, -1, x, y, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    if (n == 4) XTestFakeMotionEvent(d, -1, ax, ay, 0);
  } else if (strncmp(action, "key:", 4) == 0) {
    KeyCode codes[8];
    int n = 0;
    char names[256];
    snprintf(names, sizeof names, "%s", action + 4);
    for (char *name = strtok(names, "+"); name; name = strtok(0, "+"))
      if (n == 8 || !(codes[n++] = keycode(d, name))) return 0;
    for (int i = 0; i < n; ++i) XTestFakeKeyEvent(d, codes[i], True, 0);
    for (int i = n - 1; i >= 0; --i) XTestFakeKeyEvent(d, codes[i], False, 0);
  } else {
    return 0;
  }
  XFlush(d);
  return 1;
}

static int record(int argc, char **argv) {
  if (argc != 9 && argc != 10) return 2;
  int x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]), ms = atoi(argv[6]);
  int gap_us = argc == 10 ? atoi(argv[9]) : 3000;
  Display *d = XOpenDisplay(0);
  if (!d || !XShmQueryExtension(d) || w <= 0 || h <= 0) return 2;
  int screen = DefaultScreen(d);
  XShmSegmentInfo info;
  XImage *im = XShmCreateImage(d, DefaultVisual(d, screen), DefaultDepth(d, screen), ZPixmap, 0, &info, w, h);
  info.shmid = shmget(IPC_PRIVATE, (size_t)im->bytes_per_line * h, IPC_CREAT | 0600);
  info.shmaddr = im->data = shmat(info.shmid, 0, 0);
  info.readOnly = False;
  XShmAttach(d, &info);
  XSync(d, False);
  shmctl(info.shmid, IPC_RMID, 0);
  FILE *out = fopen(argv[7], "wb");
  unsigned char *rgb = malloc((size_t)w * h * 3);
  if (!out || !rgb || !act(d, argv[8])) return 2;
  for (double start = now_ms(); now_ms() - start < ms;) {
    if (!XShmGetImage(d, RootWindow(d, screen), im, x, y, AllPlanes)) return 2;
    printf("%.1f\n", now_ms() - start);
    to_rgb(im, rgb);
    fwrite(rgb, 1, (size_t)w * h * 3, out);
    usleep(gap_us);
  }
  return fclose(out) == 0 ? 0 : 2;
}

static unsigned char *read_picture(const char *path, size_t size, size_t *count) {
  FILE *f = fopen(path, "rb");
  if (!f) return 0;
  fseek(f, 0, SEEK_END);
  long n = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char *p = n > 0 && n % size == 0 ? malloc(n) : 0;
  if (p && fread(p, 1, n, f) != (size_t)n) free(p), p = 0;
  fclose(f);
  if (count) *count = p ? n / size : 0;
  else if (p && (size_t)n != size) free(p), p = 0;
  return p;
}

/* Whether two pictures look alike: fewer than 2% of the pixels more than 8%
 * apart (root mean square of the channels). */
/* Writes a picture of W x H pixels to PATH as PPM; "-" writes nothing. */
static void write_ppm(const char *path, int w, int h, const unsigned char *rgb) {
  FILE *o = strcmp(path, "-") ? fopen(path, "wb") : 0;
  if (!o) return;
  fprintf(o, "P6\n%d %d\n255\n", w, h);
  fwrite(rgb, 1, (size_t)w * h * 3, o);
  fclose(o);
}

static int alike(const unsigned char *a, const unsigned char *b, size_t px) {
  const long limit = (long)(0.08 * 255 * 0.08 * 255 * 3);
  size_t apart = 0;
  for (size_t k = 0; k < px; ++k) {
    long dr = a[3 * k] - b[3 * k], dg = a[3 * k + 1] - b[3 * k + 1], db = a[3 * k + 2] - b[3 * k + 2];
    apart += dr * dr + dg * dg + db * db > limit;
  }
  return apart < px / 50;
}

/* Each channel's least (or most) value within kNear pixels, in place. */
static void spread(unsigned char *a, int w, int h, int most) {
  unsigned char *t = malloc((size_t)w * h * 3);
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) {
          int best = most ? 0 : 255;
          for (int k = -kNear; k <= kNear; ++k) {
            int xx = pass == 0 ? x + k : x, yy = pass == 0 ? y : y + k;
            if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
            int v = a[3 * ((size_t)yy * w + xx) + c];
            best = most ? (v > best ? v : best) : (v < best ? v : best);
          }
          t[3 * ((size_t)y * w + x) + c] = (unsigned char)best;
        }
    memcpy(a, t, (size_t)w * h * 3);
  }
  free(t);
}

static int judge(int argc, char **argv, int dark_only) {
  if (argc < 7) return 2;
  int w = atoi(argv[2]), h = atoi(argv[3]);
  size_t px = (size_t)w * h, n = 0;
  unsigned char *reads = read_picture(argv[4], px * 3, &n), *lo = malloc(px * 3), *hi = malloc(px * 3);
  if (!reads) return 2;
  memset(lo, 255, px * 3);
  memset(hi, 0, px * 3);
  for (int i = 6; i < argc; ++i) {
    unsigned char *p = read_picture(argv[i], px * 3, 0);
    if (!p) {
      fprintf(stderr, "%s is missing or not %dx%d\n", argv[i], w, h);
      return 2;
    }
    for (size_t k = 0; k < px * 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
    free(p);
  }
  spread(lo, w, h, 0);
  spread(hi, w, h, 1);
  size_t bad_reads = 0, worst = 0, worst_at = 0, example = 0;
  for (size_t f = 0; f < n; ++f) {
    const unsigned char *p = reads + f * px * 3;
    size_t bad = 0, first = 0;
    for (size_t k = 0; k < px; ++k) {
      int out = 0;
      for (int c = 0; c < 3; ++c) {
        int v = p[3 * k + c];
        out |= v < lo[3 * k + c] - kTolerance || (!dark_only && v > hi[3 * k + c] + kTolerance);
      }
      if (out && bad++ == 0) first = k;
    }
    if (bad) ++bad_reads;
    if (bad > worst) worst = bad, worst_at = f, example = first;
  }
  printf("%zu reads, %zu with pixels out of place", n, bad_reads);
  if (worst) {
    const unsigned char *p = reads + worst_at * px * 3 + 3 * example;
    printf("; read %zu has %zu, such as #%02x%02x%02x at (%zu,%zu) where the pictures span #%02x%02x%02x to"
           " #%02x%02x%02x near it", worst_at, worst, p[0], p[1], p[2], example % w, example / w, lo[3 * example],
           lo[3 * example + 1], lo[3 * example + 2], hi[3 * example], hi[3 * example + 1], hi[3 * example + 2]);
    write_ppm(argv[5], w, h, reads + worst_at * px * 3);
  }
  printf("\n");
  return worst ? 1 : 0;
}

static int unlike(int argc, char **argv) {
  if (argc != 6) return 2;
  int w = atoi(argv[2]), h = atoi(argv[3]);
  size_t px = (size_t)w * h, n = 0, like = 0;
  unsigned char *picture = read_picture(argv[4], px * 3, 0), *reads = read_picture(argv[5], px * 3, &n);
  if (!picture || !reads) return 2;
  for (size_t f = 0; f < n; ++f) like += alike(reads + f * px * 3, picture, px);
  printf("%zu\n", like);
  return like ? 1 : 0;
}

static int first(int argc, char **argv, int unlike_it) {
  if (argc != 6) return 2;
  int w = atoi(argv[2]), h = atoi(argv[3]);
  size_t px = (size_t)w * h, n = 0;
  unsigned char *settled = read_picture(argv[4], px * 3, 0), *reads = read_picture(argv[5], px * 3, &n);
  if (!settled || !reads) return 2;
  long at = -1;
  for (size_t f = 0; f < n && at < 0; ++f)
    if (alike(reads + f * px * 3, settled, px) != unlike_it) at = (long)f;
  printf("%ld\n", at);
  return 0;
}

/* Pixels of a picture more than 8% apart from another (root mean square of
 * the channels). */
static size_t apart(const unsigned char *a, const unsigned char *b, size_t px) {
  const long limit = (long)(0.08 * 255 * 0.08 * 255 * 3);
  size_t n = 0;
  for (size_t k = 0; k < px; ++k) {
    long dr = a[3 * k] - b[3 * k], dg = a[3 * k + 1] - b[3 * k + 1], db = a[3 * k + 2] - b[3 * k + 2];
    n += dr * dr + dg * dg + db * db > limit;
  }
  return n;
}

static int either(int argc, char **argv) {
  if (argc < 7) return 2;
  int w = atoi(argv[2]), h = atoi(argv[3]);
  size_t px = (size_t)w * h, n = 0, pictures = (size_t)argc - 6;
  unsigned char *reads = read_picture(argv[4], px * 3, &n);
  unsigned char **p = calloc(pictures, sizeof *p);
  if (!reads || !p) return 2;
  for (size_t i = 0; i < pictures; ++i)
    if (!(p[i] = read_picture(argv[6 + i], px * 3, 0))) {
      fprintf(stderr, "%s is missing or not %dx%d\n", argv[6 + i], w, h);
      return 2;
    }
  size_t none = 0, worst = 0, worst_at = 0, first_none = 0;
  for (size_t f = 0; f < n; ++f) {
    size_t nearest = px;
    for (size_t i = 0; i < pictures; ++i) {
      size_t a = apart(reads + f * px * 3, p[i], px);
      if (a < nearest) nearest = a;
    }
    if (nearest >= px / 400 && none++ == 0) first_none = f;
    if (nearest > worst) worst = nearest, worst_at = f;
  }
  printf("%zu reads, %zu like none of the pictures", n, none);
  if (none) {
    printf(" (the first: read %zu); read %zu is %zu pixels from the nearest", first_none, worst_at, worst);
    write_ppm(argv[5], w, h, reads + worst_at * px * 3);
  }
  printf("\n");
  return none ? 1 : 0;
}

int main(int argc, char **argv) {
  const char *mode = argc > 1 ? argv[1] : "";
  int rc = !strcmp(mode, "record") ? record(argc, argv)
         : !strcmp(mode, "judge")  ? judge(argc, argv, 0)
         : !strcmp(mode, "dark")   ? judge(argc, argv, 1)
         : !strcmp(mode, "unlike") ? unlike(argc, argv)
         : !strcmp(mode, "first")  ? first(argc, argv, 0)
         : !strcmp(mode, "departs") ? first(argc, argv, 1)
         : !strcmp(mode, "either") ? either(argc, argv)
                                   : 2;
  if (rc == 2) fprintf(stderr, "frames: see the head of frames.c for its use\n");
  return rc;
}
