#include "jobs/terminals_table.hpp"

#include "os/os.hpp"

namespace pelk {

namespace {

using Args = std::vector<std::string>;

Args then_command(Args args, const Args& command) {
  args.insert(args.end(), command.begin(), command.end());
  return args;
}

}  // namespace

const std::vector<std::string_view>& terminal_names() {
  static const std::vector<std::string_view> names = {
      "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal", "kitty", "alacritty", "xterm",
  };
  return names;
}

std::optional<std::vector<std::string>> terminal_args(std::string_view name, const TerminalWindow& w) {
  // Each terminal starts in the process's working folder as well; those with a
  // folder option get it all the same.
  if (name == "x-terminal-emulator" || name == "xterm") return then_command({"-T", w.title, "-e"}, w.command);
  // No title option: the run script sets the title itself.
  if (name == "gnome-terminal") return then_command({"--working-directory=" + w.dir, "--"}, w.command);
  if (name == "konsole") return then_command({"--workdir", w.dir, "-e"}, w.command);
  if (name == "xfce4-terminal")
    return then_command({"--title", w.title, "--working-directory", w.dir, "-x"}, w.command);
  if (name == "kitty") return then_command({"--title", w.title, "--directory", w.dir}, w.command);
  if (name == "alacritty") return then_command({"--title", w.title, "--working-directory", w.dir, "-e"}, w.command);
  return std::nullopt;
}

std::optional<FoundTerminal> find_terminal(std::string_view search_path) {
  for (std::string_view name : terminal_names())
    if (auto path = os::find_program(name, search_path)) return FoundTerminal{std::string(name), *path};
  return std::nullopt;
}

}  // namespace pelk
