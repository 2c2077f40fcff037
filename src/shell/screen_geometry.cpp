/*
 * Clips a region to a screen and places a window beside a tray icon, in 64-bit arithmetic with the
 * screen's 32-bit edges widened before they are added.
 */
#include "shell/screen_geometry.hpp"

#include <algorithm>

namespace pelk::shell {

std::optional<Rect> clip_rect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                              const Rect& screen) {
  if (width <= 0 || height <= 0) return std::nullopt;
  std::int64_t left = std::max<std::int64_t>(x, screen.x);
  std::int64_t top = std::max<std::int64_t>(y, screen.y);
  // Right and bottom edges are exclusive: x=-50, width=200 on a screen at x=0, width=100 gives
  // left 0, right 100, width 100.
  std::int64_t right = std::min<std::int64_t>(x + width, std::int64_t(screen.x) + screen.width);
  std::int64_t bottom = std::min<std::int64_t>(y + height, std::int64_t(screen.y) + screen.height);
  if (right <= left || bottom <= top) return std::nullopt;
  return Rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::uint32_t>(right - left),
              static_cast<std::uint32_t>(bottom - top)};
}

TrayPlace place_at_tray(const Rect& icon, std::int64_t window_width, std::int64_t window_height) {
  TrayPlace p;
  // Icon x=100, width 24 and a window 200 wide give x = 100 + 12 - 100 = 12.
  p.x = icon.x + std::int64_t(icon.width) / 2 - window_width / 2;
  p.y = icon.y - window_height;
  // Icon y=10 and a window 300 high give -290, so the window goes below the icon instead.
  if (p.y < 0) {
    p.y = icon.y + std::int64_t(icon.height);
    p.side = TraySide::BelowIcon;
  }
  return p;
}

}  // namespace pelk::shell
