// Terminal jobs: a self-deleting run script opened in a new terminal window,
// which stays open as an interactive shell after the agent ends.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "config/project.hpp"

namespace pelk {

// The error when no terminal of the table is installed.
inline constexpr const char* kNoTerminal = "no terminal emulator found";

// "Pelk · <project name>".
std::string terminal_title(const Project& project);

// The run script for a POSIX shell ("bash" or "sh", the shell's name as it is
// looked up on the new PATH): cd, PATH, PELK_PROJECT, PELK_PROMPT, rm of
// itself, the title, the command when the prompt is not empty, then an
// interactive login shell of the same name. PATH is `path_value` itself (the
// tool path at the launch): the script runs after the login profile, which
// may have reset PATH. Values are quoted; the command is written as it is.
std::string shell_run_script(std::string_view shell, std::string_view command, std::string_view prompt,
                             const Project& project, std::string_view dir, std::string_view script_path,
                             std::string_view path_value);

// The PowerShell form of the same (no PATH line, the command through
// powershell_prompt_form). Every value doubles all five single quotes.
std::string powershell_run_script(std::string_view command, std::string_view prompt, const Project& project,
                                  std::string_view dir, std::string_view script_path);

// The folder run scripts are written to: <home>/.pelk/run, or the same under
// the current folder without a home (always absolute).
std::string run_scripts_folder();

// Writes a run script to <run folder>/<uuid>.sh for the job shell (bash, else
// sh) and opens the first terminal found on the program's own PATH on it, in
// `dir`, with the program's own environment: "<shell> -l <script>". Success once the terminal has started; else the
// failed step's message.
Status open_in_terminal(const std::string& command, const std::string& prompt, const Project& project,
                        const std::string& dir);

}  // namespace pelk
