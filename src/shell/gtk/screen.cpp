// The cursor and the monitors, in physical pixels.
#include "shell/gtk/x11.hpp"

#include "shell/gtk/app_impl.hpp"

namespace pelk::shell {

namespace {

// GDK reports geometry in logical pixels; each value is multiplied by the scale factor, raised to
// at least 1, and a size that is not positive becomes 0. For example, scale 2 with geometry (1920,
// 0, 1920x1080) gives (3840, 0, 3840x2160).
Monitor to_monitor(GdkMonitor* m) {
  int s = gdk_monitor_get_scale_factor(m);
  if (s < 1) s = 1;
  GdkRectangle g, wa;
  gdk_monitor_get_geometry(m, &g);
  gdk_monitor_get_workarea(m, &wa);
  auto phys = [s](const GdkRectangle& r) {
    return Rect{r.x * s, r.y * s, static_cast<std::uint32_t>(r.width > 0 ? r.width * s : 0),
                static_cast<std::uint32_t>(r.height > 0 ? r.height * s : 0)};
  };
  return Monitor{phys(g), phys(wa), static_cast<double>(s)};
}

}  // namespace

// Queried on the UI thread through GDK's own X connection, whose root coordinates are already
// physical. The result is empty off X11, or when XQueryPointer returns False because the pointer
// is on another screen.
std::optional<Point> cursor_screen_position(App& app) {
  return call_on_ui<std::optional<Point>>(
      app,
      []() -> std::optional<Point> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d || !GDK_IS_X11_DISPLAY(d)) return std::nullopt;
        Display* x = gdk_x11_display_get_xdisplay(d);
        Window root = DefaultRootWindow(x), child;
        int rx, ry, wx, wy;
        unsigned mask;
        if (!XQueryPointer(x, root, &root, &child, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
        return Point{static_cast<double>(rx), static_cast<double>(ry)};
      },
      std::optional<Point>());
}

// Returns the first monitor whose physical rectangle holds `p`; right and bottom edges are open,
// so x = 3840 falls on the monitor that starts there.
std::optional<Monitor> monitor_at(App& app, Point p) {
  return call_on_ui<std::optional<Monitor>>(
      app,
      [p]() -> std::optional<Monitor> {
        GdkDisplay* d = gdk_display_get_default();
        if (!d) return std::nullopt;
        int n = gdk_display_get_n_monitors(d);
        for (int i = 0; i < n; ++i) {
          GdkMonitor* m = gdk_display_get_monitor(d, i);
          Monitor mon = to_monitor(m);
          if (p.x >= mon.rect.x && p.y >= mon.rect.y && p.x < double(mon.rect.x) + mon.rect.width &&
              p.y < double(mon.rect.y) + mon.rect.height)
            return mon;
        }
        return std::nullopt;
      },
      std::optional<Monitor>());
}

// Empty when there is no display or GDK names no primary monitor.
std::optional<Monitor> main_monitor(App& app) {
  return call_on_ui<std::optional<Monitor>>(
      app,
      []() -> std::optional<Monitor> {
        GdkDisplay* d = gdk_display_get_default();
        GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
        if (!m) return std::nullopt;
        return to_monitor(m);
      },
      std::optional<Monitor>());
}

}  // namespace pelk::shell
