/* The hot-key timer of the desktop benchmarks: presses Ctrl+Alt+Space, waits
 * for the wheel's MapNotify and prints the time in milliseconds with the wall
 * clock of the press in microseconds (to pair it with the program's page
 * trace), then, after SETTLE-MS (100 by default), hands the focus back to the
 * terminal (the wheel goes on focus loss) and waits for its UnmapNotify before
 * the next press.
 *   maptime PRESSES WHEEL-WINDOW TERMINAL-WINDOW [SETTLE-MS] */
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

static long long wall_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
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

int main(int argc, char **argv) {
  int n = atoi(argv[1]);
  Window wheel = strtoul(argv[2], 0, 0), term = strtoul(argv[3], 0, 0);
  int settle_ms = argc > 4 ? atoi(argv[4]) : 100;
  Display *d = XOpenDisplay(0);
  if (!d) return 2;
  XSelectInput(d, wheel, StructureNotifyMask);
  KeyCode ctrl = XKeysymToKeycode(d, XK_Control_L), alt = XKeysymToKeycode(d, XK_Alt_L),
          space = XKeysymToKeycode(d, XK_space);
  for (int i = 0; i < n; ++i) {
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
    printf("%.3f %lld\n", now_ms() - t0, pressed);
    fflush(stdout);
    usleep(settle_ms * 1000); /* the tap's release watch is over */
    activate(d, term);
    if (!wait_for(d, wheel, UnmapNotify)) { fprintf(stderr, "press %d: the wheel never went\n", i); return 1; }
    usleep(50000);
  }
  return 0;
}
