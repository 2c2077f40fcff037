/* Another program holding a key combination, for the desktop tests: grabs
 * KEY with the Control and Alt modifiers (and their Caps Lock and Num Lock
 * variants) on the root window, prints "held" once the server has granted
 * the grab, and keeps it until it is ended.
 *   hold_key KEYSYM-NAME        (e.g. hold_key z) */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <unistd.h>

static int refused;
static int on_error(Display *d, XErrorEvent *e) {
  (void)d;
  if (e->error_code == BadAccess) refused = 1;
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  Display *d = XOpenDisplay(0);
  if (!d) return 2;
  KeySym sym = XStringToKeysym(argv[1]);
  KeyCode kc = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (!kc) return 2;
  XSetErrorHandler(on_error);
  unsigned mods = ControlMask | Mod1Mask;
  unsigned extras[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (int i = 0; i < 4; ++i)
    XGrabKey(d, kc, mods | extras[i], DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  if (refused) {
    fprintf(stderr, "the combination is held already\n");
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  for (;;) pause();
}
