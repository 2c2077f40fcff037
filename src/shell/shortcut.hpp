// Hot-key texts such as "Ctrl+Alt+Space": the parser both backends share, and
// the X keysym name of a key.
#pragma once

#include <string>
#include <string_view>

#include "shell/shell.hpp"

namespace pelk::shell {

// The X keysym name of a canonical key name ("Space" → "space", "Z" → "z",
// "Enter" → "Return"); empty for a key that has none.
std::string x_keysym_name(std::string_view key);

// The combination as a text that parses back to it: "Ctrl+Alt+Space".
std::string shortcut_text(const Shortcut& s);

}  // namespace pelk::shell
