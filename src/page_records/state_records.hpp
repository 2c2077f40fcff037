// The two records the pages fetch before they draw: the wheel's state and the
// tray panel's state. Each is built from a snapshot taken under the locks
// (`prefs`, then `inner`, then the job registry, never another order) and
// written after every lock is released; the panel's list of jobs is joined
// from the kept records of jobs/job_view.hpp.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "page_records/ring.hpp"
#include "shell/shell.hpp"
#include "state/app_state.hpp"

namespace pelk {

// The wheel's state: project, vibe, rings, ring (the one asked for, `project`
// for none), flicking, problem, running, raceTitle, askable.
Result<std::string> wheel_state_json(AppState& state, std::optional<Ring> ring);

// The tray panel's state: project, recents, jobs, hotkey, hotkeys, shell,
// version, autostart.
Result<std::string> menu_state_json(shell::App& app, AppState& state);

// Appends "project":null or "project":{"path":…,"kind":…,"name":…} (no comma
// before it). Fails when the root folder is not valid UTF-8.
Status write_project(std::string& out, const std::optional<Project>& project);

}  // namespace pelk
