// Making a project current.
#pragma once

#include "config/project.hpp"
#include "shell/shell.hpp"
#include "state/capture.hpp"

namespace pelk {

struct AppState;

// The most recent projects kept.
inline constexpr std::size_t kMaxRecents = 8;

// Moves the project to the front of the recent projects (under `prefs`) and
// saves them (after), reads its .pelk.yml and the agents file (no lock), then
// builds the agent table and replaces the agent table, wheel configuration, alert, project and capture
// (under `inner`). Never fails. Callers hold no lock.
void set_project(shell::App& app, Project project, Capture capture);

// Writes the preferences as they are now, with no lock of the state held while
// the file is written; saves never overlap.
void save_current_prefs(AppState& state);

// The recent projects with `path` moved to the front (equal paths removed),
// at most kMaxRecents.
void push_recent(std::vector<std::string>& recents, const std::string& path);

}  // namespace pelk
