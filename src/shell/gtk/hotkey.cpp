// The global hot key: a passive grab on the root window with the Caps Lock and
// Num Lock variants, and the key state read on a private connection.
#include "shell/gtk/x11.hpp"

#include <mutex>

#include "shell/gtk/app_impl.hpp"
#include "shell/shortcut.hpp"

namespace pelk::shell {

namespace {

// The press and release times, read by the release watcher's thread. The
// program holds one hot key, so one record serves.
std::mutex times_lock;
std::optional<HotkeyTimes> times;

unsigned numlock_mask(Display* d) {
  unsigned mask = 0;
  KeyCode nl = XKeysymToKeycode(d, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(d);
  if (!map) return Mod2Mask;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < map->max_keypermod; ++j)
      if (nl && map->modifiermap[i * map->max_keypermod + j] == nl) mask = 1u << i;
  XFreeModifiermap(map);
  return mask ? mask : Mod2Mask;
}

unsigned x_mods(unsigned mods) {
  unsigned m = 0;
  if (mods & ModCtrl) m |= ControlMask;
  if (mods & ModShift) m |= ShiftMask;
  if (mods & ModAlt) m |= Mod1Mask;
  if (mods & ModSuper) m |= Mod4Mask;
  return m;
}

void ungrab(Display* d, const HotkeyGrab& g) {
  unsigned nl = numlock_mask(d);
  Window root = DefaultRootWindow(d);
  for (unsigned extra : {0u, unsigned(LockMask), nl, unsigned(LockMask) | nl})
    XUngrabKey(d, g.keycode, g.mods | extra, root);
}

GdkFilterReturn hotkey_filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto& app = *static_cast<App*>(data);
  auto* ev = static_cast<XEvent*>(xevent);
  if (!app.hotkey || (ev->type != KeyPress && ev->type != KeyRelease)) return GDK_FILTER_CONTINUE;
  HotkeyGrab& g = *app.hotkey;
  if (static_cast<int>(ev->xkey.keycode) != g.keycode) return GDK_FILTER_CONTINUE;
  Display* d = ev->xkey.display;
  unsigned ignored = LockMask | numlock_mask(d);
  bool release = ev->type == KeyRelease;
  // A release needs no modifier match: the user may let go of Ctrl first.
  if (!release && (ev->xkey.state & ~ignored & (ControlMask | ShiftMask | Mod1Mask | Mod4Mask)) != g.mods)
    return GDK_FILTER_CONTINUE;
  auto t = static_cast<std::uint32_t>(ev->xkey.time);
  if (!release) {
    // Held keys repeat their press; only the first press until the release counts.
    if (g.down) return GDK_FILTER_REMOVE;
    g.down = true;
  } else if (!g.down) {
    // The release watcher found the key up (hotkey_key_up) while this event
    // was on its way: it still tells when the press ended.
    std::lock_guard lock(times_lock);
    if (times && !times->released) times->released = t;
    return GDK_FILTER_REMOVE;
  } else {
    g.down = false;
  }
  {
    std::lock_guard lock(times_lock);
    if (!release)
      times = HotkeyTimes{t, std::nullopt};
    else if (times)
      times->released = t;
  }
  HotkeyHandler h = g.handler;
  // GDK has no current event inside a filter: focus_window takes the key's
  // time from here while the handler runs.
  app.last_key_time = ev->xkey.time;
  if (h)
    h(app, HotkeyEvent{release ? KeyState::Released : KeyState::Pressed, static_cast<std::uint32_t>(ev->xkey.time)});
  app.last_key_time = 0;
  return GDK_FILTER_REMOVE;
}

}  // namespace

Status unregister_all_shortcuts(App& app) {
  return call_on_ui<Status>(
      app,
      [&app]() -> Status {
        if (!app.hotkey) return {};
        GdkDisplay* gd = gdk_display_get_default();
        Display* d = gdk_x11_display_get_xdisplay(gd);
        gdk_x11_display_error_trap_push(gd);
        ungrab(d, *app.hotkey);
        gdk_x11_display_error_trap_pop_ignored(gd);
        app.hotkey.reset();
        return {};
      },
      fail(kUiGone));
}

Status register_shortcut(App& app, const Shortcut& s, HotkeyHandler handler) {
  return call_on_ui<Status>(
      app,
      [&app, s, handler]() -> Status {
        GdkDisplay* gd = gdk_display_get_default();
        Display* d = gdk_x11_display_get_xdisplay(gd);
        std::string name = x_keysym_name(s.key);
        KeySym sym = name.empty() ? NoSymbol : XStringToKeysym(name.c_str());
        KeyCode kc = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
        if (kc == 0) return fail(shortcut_text(s) + ": that key is not on this keyboard");
        HotkeyGrab g;
        g.keycode = kc;
        g.mods = x_mods(s.mods);
        g.handler = handler;
        unsigned nl = numlock_mask(d);
        Window root = DefaultRootWindow(d);
        gdk_x11_display_error_trap_push(gd);
        for (unsigned extra : {0u, unsigned(LockMask), nl, unsigned(LockMask) | nl})
          XGrabKey(d, kc, g.mods | extra, root, False, GrabModeAsync, GrabModeAsync);
        int err = gdk_x11_display_error_trap_pop(gd);  // syncs: BadAccess arrives here
        if (err != 0) {
          gdk_x11_display_error_trap_push(gd);
          ungrab(d, g);
          gdk_x11_display_error_trap_pop_ignored(gd);
          std::string combo = shortcut_text(s);
          return fail(err == BadAccess ? combo + " is held by another program" : combo + " could not be registered");
        }
        if (!app.filter_added) {
          gdk_window_add_filter(nullptr, hotkey_filter, &app);
          app.filter_added = true;
        }
        app.hotkey = std::move(g);
        return {};
      },
      fail(kUiGone));
}

std::optional<HotkeyTimes> hotkey_times(App&) {
  std::lock_guard lock(times_lock);
  return times;
}

void hotkey_key_up(App& app) {
  post_to_ui(app, [&app] {
    if (!app.hotkey || !app.hotkey->down) return;
    Display* d = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    char keys[32];
    XQueryKeymap(d, keys);
    int kc = app.hotkey->keycode;
    // The state now: a key pressed again since shows down, and the flag stays
    // for its own release.
    if ((keys[kc / 8] & (1 << (kc % 8))) == 0) app.hotkey->down = false;
  });
}

bool is_key_down(App&, std::string_view key) {
  // A private connection: this is asked from the release watcher's thread,
  // and it sees the real key state even while our grab holds the keyboard.
  static std::mutex m;
  static Display* d = nullptr;
  std::lock_guard g(m);
  if (!d) d = XOpenDisplay(nullptr);
  if (!d) return false;
  std::string name = x_keysym_name(key);
  KeySym sym = name.empty() ? NoSymbol : XStringToKeysym(name.c_str());
  KeyCode kc = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
  if (kc == 0) return false;
  char keys[32];
  XQueryKeymap(d, keys);
  return (keys[kc / 8] & (1 << (kc % 8))) != 0;
}

}  // namespace pelk::shell
