// Screen arithmetic the GTK shell does in physical pixels, kept apart from the
// toolkit.
#pragma once

#include <cstdint>
#include <optional>

#include "shell/shell.hpp"

namespace pelk::shell {

// The part of a region inside the screen; none when nothing is left (an empty
// or negative size counts as nothing).
std::optional<Rect> clip_rect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                              const Rect& screen);

struct TrayPlace {
  std::int64_t x = 0, y = 0;
  TraySide side = TraySide::AboveIcon;
  friend bool operator==(const TrayPlace&, const TrayPlace&) = default;
};

// Where a window of this outer size goes for the tray icon's rectangle:
// centred on the icon, above it, or below it when there is no room above
// (the top would be negative). Halves truncate toward zero.
TrayPlace place_at_tray(const Rect& icon, std::int64_t window_width, std::int64_t window_height);

}  // namespace pelk::shell
