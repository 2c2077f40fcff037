// The preferences file ~/.pelk/windows.json: recent projects and the hot key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelk {

struct Prefs {
  std::vector<std::string> recents;  // newest first
  std::string hotkey = "Ctrl+Alt+Space";
  friend bool operator==(const Prefs&, const Prefs&) = default;
};

// <home>/.pelk/windows.json, or the relative .pelk/windows.json without a home.
std::string prefs_path();

// Reads the file; any problem gives the defaults, silently.
Prefs read_prefs();

// Parses the file's text by the same rules (exposed for tests).
Prefs parse_prefs(std::string_view text);

// The text save_prefs writes.
std::string render_prefs(const Prefs& p);

// Writes the whole file (folder created first) when its text differs from
// what is there; failures are silent. Called with the `prefs` lock held.
void save_prefs(const Prefs& p);

// The entries of `recents` that exist on disk now, in order.
std::vector<std::string> existing_recents(const std::vector<std::string>& recents);

}  // namespace pelk
