/*
 * Builds a terminal job's run script and opens it in a new terminal window. open_in_terminal makes
 * a private run folder, writes shell_run_script's text to a uuid-named script there, finds a
 * terminal on the program's PATH and spawns it detached on "<shell> -l <script>". The script
 * removes itself as its first action after setting the variables, so the prompt it carries does
 * not stay on disk once the window has started.
 */
#include "jobs/terminal.hpp"

#include <fmt/format.h>

#include "base/uuid.hpp"
#include "jobs/powershell_form.hpp"
#include "jobs/shell_quote.hpp"
#include "jobs/terminals_table.hpp"
#include "jobs/tool_path.hpp"
#include "os/os.hpp"

namespace pelk {

std::string terminal_title(const Project& project) { return "Pelk · " + project.name; }

std::string shell_run_script(std::string_view shell, std::string_view command, std::string_view prompt,
                             const Project& project, std::string_view dir, std::string_view script_path,
                             std::string_view path_value) {
  std::string s;
  // Every value is quoted with bash_quote; only `command` and `shell` go in as raw text.
  s += fmt::format("cd {}\n", bash_quote(dir));
  s += fmt::format("export PATH={}\n", bash_quote(path_value));
  s += fmt::format("export PELK_PROJECT={}\n", bash_quote(project.path));
  s += fmt::format("export PELK_PROMPT={}\n", bash_quote(prompt));
  // The shell already holds the script open, so removing the file here leaves the rest of the run
  // intact while taking the prompt off the disk.
  s += fmt::format("rm -f {}\n", bash_quote(script_path));
  // OSC 0 escape: sets the window title from inside, which covers terminals such as gnome-terminal
  // that get no title option.
  s += fmt::format("printf '\\033]0;%s\\007' {}\n", bash_quote(terminal_title(project)));
  // An empty prompt skips the command and goes straight to the interactive shell.
  s += fmt::format("[ -n \"$PELK_PROMPT\" ] && {}\n", command);
  // exec replaces the script's shell, so the window stays open as a login shell after the agent
  // ends.
  s += fmt::format("exec {} -l\n", shell);
  return s;
}

std::string powershell_run_script(std::string_view command, std::string_view prompt, const Project& project,
                                  std::string_view dir, std::string_view script_path) {
  std::string s;
  s += fmt::format("Set-Location -LiteralPath {}\n", powershell_quote(dir));
  s += fmt::format("$env:PELK_PROJECT = {}\n", powershell_quote(project.path));
  s += fmt::format("$env:PELK_PROMPT = {}\n", powershell_quote(prompt));
  s += fmt::format("Remove-Item -LiteralPath {} -ErrorAction SilentlyContinue\n", powershell_quote(script_path));
  s += fmt::format("$Host.UI.RawUI.WindowTitle = {}\n", powershell_quote(terminal_title(project)));
  s += fmt::format("if ($env:PELK_PROMPT) {{ {} }}\n", powershell_prompt_form(command));
  return s;
}

std::string run_scripts_folder() {
  std::string base;
  if (auto home = os::known_folder(os::KnownFolder::Home)) {
    base = *home;
  } else if (auto here = os::current_dir()) {
    // The terminal starts in the job's folder and would read a relative path there.
    base = *here;
  }
  // With neither a home nor a current folder known, the base stays empty.
  return os::join(base, ".pelk/run");
}

Status open_in_terminal(const std::string& command, const std::string& prompt, const Project& project,
                        const std::string& dir) {
  std::string folder = run_scripts_folder();
  if (Status s = os::create_private_dir(folder); !s) return s;

  // A fresh uuid per launch keeps two jobs started together from writing the same script.
  std::string name = hyphenated(os::new_uuid());
  std::string title = terminal_title(project);
  JobShell shell = job_shell();
  std::string script = os::join(folder, name + ".sh");
  std::string text = shell_run_script(shell.name(), command, prompt, project, dir, script, tool_path());

  // Looked up before the script is written: without a terminal the script,
  // which holds the prompt, would only be left behind.
  std::optional<FoundTerminal> terminal = find_terminal(os::get_env("PATH").value_or(""));
  if (!terminal) return fail(kNoTerminal);

  if (Status s = os::write_private_file(script, text); !s) return s;

  TerminalWindow window;
  window.title = title;
  window.dir = dir;
  // The outer shell is a login shell too, so its profile runs before the script, which then sets
  // PATH again.
  window.command = {shell.program, "-l", script};
  os::SpawnOptions spawn;
  spawn.program = terminal->path;
  // find_terminal only returns names from the table, for which terminal_args always gives
  // arguments.
  spawn.args = *terminal_args(terminal->name, window);
  spawn.cwd = dir;
  // The window runs with the program's own environment; the script sets the
  // tool path for the agent.
  return os::spawn_detached(spawn);
}

}  // namespace pelk
