// What the tray panel changes: the current project, the wheel it opens, the
// project's wheel file and the global hot key.
#pragma once

#include <optional>
#include <string>

#include "views/ring.hpp"
#include "state/app_state.hpp"
#include "base/result.hpp"

namespace pelk {

// Makes the project that `path` lies in current, keeping the last hot-key
// capture. Sends no event.
void use_project(AppState& state, const std::string& path);

// Hides the panel and shows the wheel on the ring (the project ring for
// none), making the most recent existing project current when none is.
void open_wheel(AppState& state, std::optional<Ring> ring);

// Creates the current project's .pelk.yml when it has none and opens it; with
// no project nothing happens. The project is copied under `inner`; the file
// is written after.
void edit_wheel(AppState& state);

// Registers the hot key and, when that worked, keeps the text exactly as sent
// in the preferences. On a failure nothing is stored and no hot key is
// registered at all; the error is the registration's text.
Status set_hotkey(AppState& state, const std::string& hotkey);

}  // namespace pelk
