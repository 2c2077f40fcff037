// The pages' capability: which of the window shell's own commands a page may
// call. Shell commands are named "module.command" ("event.listen",
// "dialog.open"); the program's own commands carry no dot, are not in this
// table and are open to every page of the program.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace pelk::pages {

struct ShellCommand {
  std::string_view module;
  std::string_view command;
};

// The granted commands, sorted by module, then command. Each grant holds the
// same windows (kWindowPatterns), local content only and no scope of its own.
std::span<const ShellCommand> granted_shell_commands();

// The label patterns of the windows that hold the grant; `*` stands for any
// run of characters. Viewer windows are labelled "viewer-" + 32 hex digits.
inline constexpr std::array<std::string_view, 3> kWindowPatterns = {"menu", "viewer-*", "wheel"};

// Whether a window label matches a pattern whose only wildcard is `*`.
bool label_matches(std::string_view pattern, std::string_view label);

// Whether a command name is a shell command ("module.command").
bool is_shell_command(std::string_view name);

// Checks a page's call of a shell command: allowed when the command is
// granted, the calling window's label matches one of the patterns and the page
// is local content (served by the program itself). Otherwise the error is
// "Command {name} not allowed by ACL".
Status check_shell_command(std::string_view window_label, std::string_view name, bool local_content);

// "Command {name} not found": the answer to a name that nothing handles.
std::string command_not_found(std::string_view name);

// The opener's scope: a URL handed to it must match "mailto:*", "tel:*",
// "http://*" or "https://*"; nothing is denied besides.
bool opener_url_allowed(std::string_view url);

}  // namespace pelk::pages
