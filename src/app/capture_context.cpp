/*
 * Fills a Capture from what the shell reports. The clipboard text is cut at its first NUL and
 * dropped when invalid or blank. The foreground window's title, executable name and rectangle are
 * then made valid UTF-8 and bounded. Each field falls back to none or empty rather than failing.
 */
#include "app/capture_context.hpp"

#include <limits>

#include "base/text.hpp"
#include "config/paths.hpp"

namespace pelk {

namespace {

// Clamps an unsigned size into int32 range, so 3,000,000,000 becomes 2,147,483,647.
std::int32_t to_i32(std::uint32_t v) {
  constexpr auto kMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(v > kMax ? kMax : v);
}

// The executable's file name: its last component, or the whole text when it
// has none; "" for a path too long to have been read.
std::string exe_name(const std::string& path) {
  std::string text = to_valid_utf8(path);
  if (utf16_length(text) > kMaxExePathUnits) return "";
  if (auto name = path_last_name(text)) return *name;
  return text;
}

}  // namespace

std::optional<std::string> clipboard_field(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = text->substr(0, text->find('\0'));
  if (!is_valid_utf8(t) || is_blank(t)) return std::nullopt;
  return t;
}

void put_window_fields(Capture& c, const std::optional<shell::ForegroundWindow>& w) {
  if (!w) {
    c.app_name.reset();
    c.window_title.reset();
    c.window_rect.reset();
    return;
  }
  c.window_title = truncate_utf16(to_valid_utf8(w->title), kMaxTitleUnits);
  // A window with no executable path gets an empty name rather than none, so app_name is always
  // set when a window is reported.
  c.app_name = w->exe_path ? exe_name(*w->exe_path) : std::string();
  if (w->rect)
    c.window_rect = WindowRect{w->rect->x, w->rect->y, to_i32(w->rect->width), to_i32(w->rect->height)};
  else
    c.window_rect.reset();
}

Capture capture_context(shell::App& app) {
  Capture c;
  c.clipboard = clipboard_field(shell::read_clipboard_text(app));
  put_window_fields(c, shell::foreground_window_info(app));
  return c;
}

}  // namespace pelk
