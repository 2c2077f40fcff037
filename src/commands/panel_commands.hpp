// The tray panel's commands: opening it, quitting, clearing finished jobs,
// the start-at-login entry, the current project, the project's wheel file
// and the global hot key. Each gets its arguments already read; the *_command
// functions answer the JSON text of their answer or an error text.
#pragma once

#include <functional>
#include <string>

#include "base/result.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace pelk {

Result<std::string> show_menu_command(shell::App& app);
// Ends every running job's process tree, then asks the loop to end with 0.
Result<std::string> quit_command(shell::App& app);
// Keeps running jobs and finished jobs whose worktree still waits for a merge
// or a yeet; `jobs` is sent whatever went.
Result<std::string> clear_finished_command(shell::App& app, AppState& state);
Result<std::string> set_autostart_command(shell::App& app, bool on);

// Makes the project that `path` lies in current, keeping the last hot-key
// capture, on the projects' queue (in order with the hot key's presses);
// `done` runs there once it is current. Sends no event.
void use_project(AppState& state, const std::string& path, std::function<void()> done = {});

// Creates the current project's .pelk.yml when it has none and opens it; with
// no project nothing happens. The project is copied under `inner`; the file
// is written after.
void edit_wheel(AppState& state);

// Registers the hot key and, when that worked, keeps the text exactly as sent
// in the preferences. On a failure nothing is stored and the combination the
// preferences hold (the one the panel shows) is registered again; the error is
// the registration's text.
Status set_hotkey(AppState& state, const std::string& hotkey);

// edit_wheel: null. set_hotkey: null, or the hot key's refusal.
Result<std::string> edit_wheel_command(AppState& state);
Result<std::string> set_hotkey_command(AppState& state, const std::string& hotkey);

}  // namespace pelk
