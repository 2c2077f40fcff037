// The commands the handler carries out itself: closing the wheel, opening the
// tray panel, quitting, clearing finished jobs, the start-up entry, and the
// answers that are records (wheel and panel state, rings, a job's served
// ring). Each gets its arguments already read and answers JSON text or an
// error text.
#pragma once

#include <optional>
#include <string>

#include "views/ring.hpp"
#include "state/app_state.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "shell/shell.hpp"

namespace pelk {

Result<std::string> hide_command(shell::App& app);
Result<std::string> show_menu_command(shell::App& app);
// Ends every running job's process tree, then asks the loop to end with 0.
Result<std::string> quit_command(shell::App& app);
// Keeps running jobs and finished jobs whose worktree still waits for a merge
// or a yeet; `jobs` is sent whatever went.
Result<std::string> clear_finished_command(shell::App& app, AppState& state);
Result<std::string> set_autostart_command(shell::App& app, bool on);
Result<std::string> ring_command(AppState& state, Ring kind);
// The job's action ring; [] for an id no job has.
Result<std::string> served_ring_command(AppState& state, const Uuid& id);

}  // namespace pelk
