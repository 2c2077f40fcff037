// The foreground window: the window manager's active window, its title, the
// program file of its process and its frame rectangle. Every request runs on
// GDK's connection under an error trap: the window may vanish at any time.
#include "shell/gtk/x11.hpp"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "base/text.hpp"
#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

namespace {

// Titles are read as at most this many UTF-16 units.
constexpr std::size_t kTitleUnits = 511;

struct Prop {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;  // format 8
  std::vector<long> longs;           // format 32 (Xlib hands them as longs)
};

std::optional<Prop> get_prop(Display* d, Window w, const char* name, Atom req_type = AnyPropertyType) {
  Atom a = XInternAtom(d, name, True);
  if (a == None) return std::nullopt;
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, a, 0, 1 << 16, False, req_type, &type, &format, &n, &after, &data) != Success)
    return std::nullopt;
  std::optional<Prop> out;
  if (data && type != None) {
    Prop p;
    p.type = type;
    p.format = format;
    if (format == 8) p.bytes.assign(data, data + n);
    if (format == 32) p.longs.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + n);
    out = std::move(p);
  }
  if (data) XFree(data);
  return out;
}

Window active_window(Display* d) {
  auto p = get_prop(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return p && !p->longs.empty() ? static_cast<Window>(p->longs[0]) : None;
}

// The text of a title property, decoded by the type its client gave it:
// _NET_WM_NAME should be UTF8_STRING, yet some clients write STRING (Latin-1)
// or COMPOUND_TEXT, and WM_NAME may be any of them. Cut at a NUL; nothing
// for a type that holds no text.
std::string title_text(Display* d, Prop p) {
  if (p.format != 8 || p.bytes.empty()) return {};
  std::string text;
  if (p.type == XA_STRING) {
    text = from_u32(std::u32string(p.bytes.begin(), p.bytes.end()));
  } else if (p.type == XInternAtom(d, "UTF8_STRING", True)) {
    text.assign(p.bytes.begin(), p.bytes.end());
  } else if (p.type == XInternAtom(d, "COMPOUND_TEXT", True)) {
    XTextProperty tp{};
    tp.value = p.bytes.data();
    tp.encoding = p.type;
    tp.format = 8;
    tp.nitems = p.bytes.size();
    char** list = nullptr;
    int count = 0;
    if (Xutf8TextPropertyToTextList(d, &tp, &list, &count) >= Success && list) {
      if (count > 0 && list[0]) text = list[0];
      XFreeStringList(list);
    }
  }
  if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return text;
}

// _NET_WM_NAME, else (absent, empty or unreadable) WM_NAME.
std::string window_title(Display* d, Window w) {
  std::string title;
  if (auto p = get_prop(d, w, "_NET_WM_NAME")) title = title_text(d, std::move(*p));
  if (title.empty())
    if (auto p = get_prop(d, w, "WM_NAME")) title = title_text(d, std::move(*p));
  return truncate_utf16(to_valid_utf8(title), kTitleUnits);
}

// The process behind the window: asked of the server (XRes), which knows it
// for every local client; else the window's own _NET_WM_PID claim, if the
// window says it runs on this host.
pid_t window_pid(Display* d, Window w) {
  int event_base = 0, error_base = 0;
  if (XResQueryExtension(d, &event_base, &error_base)) {
    XResClientIdSpec query{w, XRES_CLIENT_ID_PID_MASK};
    long n = 0;
    XResClientIdValue* ids = nullptr;
    pid_t pid = -1;
    if (XResQueryClientIds(d, 1, &query, &n, &ids) == Success) {
      // Values other than a process id answer -1.
      for (long i = 0; i < n && pid <= 0; ++i) pid = XResGetClientPid(&ids[i]);
      XResClientIdsDestroy(n, ids);
    }
    if (pid > 0) return pid;
  }
  auto host = get_prop(d, w, "WM_CLIENT_MACHINE");
  char me[HOST_NAME_MAX + 1] = {};
  if (!host || host->format != 8 || gethostname(me, sizeof me - 1) != 0) return -1;
  if (std::string(host->bytes.begin(), host->bytes.end()) != me) return -1;
  auto p = get_prop(d, w, "_NET_WM_PID", XA_CARDINAL);
  return p && !p->longs.empty() && p->longs[0] > 0 ? static_cast<pid_t>(p->longs[0]) : -1;
}

std::optional<std::string> program_file(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  char buf[4096];
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = readlink(link.c_str(), buf, sizeof buf);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buf)) return std::nullopt;
  return to_valid_utf8(std::string_view(buf, static_cast<std::size_t>(n)));
}

// The client area on the root window, widened by the frame the window manager
// reports.
std::optional<Rect> frame_rect(Display* d, Window w) {
  Window root = None, child = None;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (!XGetGeometry(d, w, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
  int rx = 0, ry = 0;
  if (!XTranslateCoordinates(d, w, root, 0, 0, &rx, &ry, &child)) return std::nullopt;
  long l = 0, r = 0, t = 0, b = 0;
  if (auto p = get_prop(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL); p && p->longs.size() == 4) {
    l = p->longs[0], r = p->longs[1], t = p->longs[2], b = p->longs[3];
  }
  return Rect{static_cast<std::int32_t>(rx - l), static_cast<std::int32_t>(ry - t),
              static_cast<std::uint32_t>(width + l + r), static_cast<std::uint32_t>(height + t + b)};
}

}  // namespace

std::optional<ForegroundWindow> foreground_window_info(App& app) {
  return call_on_ui<std::optional<ForegroundWindow>>(
      app,
      []() -> std::optional<ForegroundWindow> {
        GdkDisplay* gd = gdk_display_get_default();
        Display* d = gdk_x11_display_get_xdisplay(gd);
        gdk_x11_display_error_trap_push(gd);
        std::optional<ForegroundWindow> out;
        if (Window w = active_window(d); w != None) {
          ForegroundWindow f;
          f.title = window_title(d, w);
          f.exe_path = program_file(window_pid(d, w));
          f.rect = frame_rect(d, w);
          out = std::move(f);
        }
        // A window that vanished half way leaves empty what could not be read.
        gdk_x11_display_error_trap_pop_ignored(gd);
        return out;
      },
      std::optional<ForegroundWindow>());
}

}  // namespace pelk::shell
