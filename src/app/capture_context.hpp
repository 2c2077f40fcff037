// Taking a Capture at a press of the hot key: the clipboard text, then the
// foreground window's title, executable and rectangle.
#pragma once

#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "state/capture.hpp"

namespace pelk {

// Longest title and executable path kept, in UTF-16 code units.
inline constexpr std::size_t kMaxTitleUnits = 511;
inline constexpr std::size_t kMaxExePathUnits = 1023;

// Never fails: whatever cannot be read stays empty or none. Runs on the UI
// thread with no lock held.
Capture capture_context(shell::App& app);

// The clipboard field from the text read: cut at the first NUL; none when it
// is not UTF-8 or holds nothing but white space; otherwise kept untrimmed.
std::optional<std::string> clipboard_field(const std::optional<std::string>& text);

// The capture's window fields from what the shell reports of the window.
void put_window_fields(Capture& c, const std::optional<shell::ForegroundWindow>& w);

}  // namespace pelk
