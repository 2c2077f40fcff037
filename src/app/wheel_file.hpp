// Creating a project's .pelk.yml from its default wheel, and opening files in
// a code editor or, without one, the desktop's default application.
#pragma once

#include <string>

#include "base/result.hpp"
#include "config/project.hpp"
#include "shell/shell.hpp"

namespace pelk {

// Editors tried, in order, on the tool search path.
inline constexpr const char* kEditors[] = {"cursor", "code", "windsurf", "zed"};

// When the project has no .pelk.yml (nothing of that name, links followed),
// creates one with the header and the default wheel of the project's kind; a
// failed write is told in a notification and ends here. Then opens the file in
// an editor, or, when none starts, with open_with_desktop. Never creates
// the file through a link or over one that appeared meanwhile. Takes no lock
// and starts processes: call it without one.
void write_wheel_file(shell::App& app, const Project& project);

// Starts the first editor found with the path as its one argument, without
// waiting for it; "install cursor, vs code or zed" when there is none, else the
// system's text for a failed start. A path that begins with "-" is passed as
// "./-…" so that it never reads as an option.
Status open_in_editor(const std::string& path);

// Opens the file with the desktop's default application (xdg-open on the tool
// path), without waiting for it. When there is none, or it cannot start or
// ends with a failure, the file manager shows the file and a notification
// "couldn't open .pelk.yml" gives its path.
void open_with_desktop(shell::App& app, const std::string& path) noexcept;

}  // namespace pelk
