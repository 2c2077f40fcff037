// The terminal emulators a terminal job can open in, in the order they are
// tried, each with its own way to set the title and the folder and to run a
// command.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelk {

struct TerminalWindow {
  std::string title;
  std::string dir;
  std::vector<std::string> command;  // the program and its arguments to run inside
};

// The names tried, first to last.
const std::vector<std::string_view>& terminal_names();

// The arguments (argv[1..]) for the terminal of that name; none for a name the
// table does not hold.
std::optional<std::vector<std::string>> terminal_args(std::string_view name, const TerminalWindow& window);

struct FoundTerminal {
  std::string name;
  std::string path;
};

// The first terminal of the table on the given search path.
std::optional<FoundTerminal> find_terminal(std::string_view search_path);

}  // namespace pelk
