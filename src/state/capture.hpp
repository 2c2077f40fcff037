// What a press of the hot key captured of the user's desktop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelk {

struct WindowRect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

struct Capture {
  std::vector<std::string> finder_selection;  // always empty on this platform
  std::optional<std::string> app_name;        // "" when the executable is unknown
  std::optional<std::string> window_title;
  std::optional<std::string> selection;  // always none on this platform
  std::optional<std::string> clipboard;  // only when not blank
  std::optional<WindowRect> window_rect;
  friend bool operator==(const Capture&, const Capture&) = default;
};

}  // namespace pelk
