// Making a project current: at once on the calling thread (links, the tray),
// or later, off it (the hot key, the panel's project switch), with whatever
// must show the new project waiting until it is current.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/project.hpp"
#include "shell/shell.hpp"
#include "state/capture.hpp"

namespace pelk {

struct AppState;

// The most recent projects kept.
inline constexpr std::size_t kMaxRecents = 8;

// Moves the project to the front of the recent projects, reads its .pelk.yml
// and the agents file (no lock held), then replaces the agent table, wheel
// configuration, alert, project and capture (under `prefs`, then `inner`) and
// has the preferences saved off this thread. Never fails. Callers hold no lock.
// A change asked for before this one and still being read is then dropped.
void set_project(shell::App& app, Project project, Capture capture);

// What a change made later makes current: a project with the capture to keep,
// or none (only `project` is cleared; the last project's wheel configuration,
// alert, agents and capture stay).
struct FoundProject {
  Project project;
  Capture capture;
};

// Asks for a change of the current project now and makes it on the projects'
// queue: `find` runs there (it may look at the disk), the project's files are
// read there, and the change is applied unless a change asked after it was
// applied first. `done`, when given, runs there afterwards, whatever happened.
void set_project_later(AppState& state, std::function<std::optional<FoundProject>()> find,
                       std::function<void()> done = {});

// Runs `work` once every change of the current project asked so far has been
// applied (or given up): at once, on this thread, when none is pending;
// otherwise on the thread that applies the last of them. No lock is held
// while it runs.
void when_project_current(AppState& state, std::function<void()> work);

// Has the preferences saved as they are when the save runs, off this thread;
// saves never overlap and only the newest waiting one runs.
void save_current_prefs(AppState& state);

// Waits until the saves asked for are written, at most `within`.
void finish_prefs_saves(AppState& state, std::chrono::milliseconds within);

// The recent projects with `path` moved to the front (equal paths removed),
// at most kMaxRecents.
void push_recent(std::vector<std::string>& recents, const std::string& path);

}  // namespace pelk
