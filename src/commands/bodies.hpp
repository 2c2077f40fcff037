// The commands whose work lives outside the handler: the program's own slice
// actions, viewer text, and the project,
// wheel-file and hot-key commands. The handler reads every argument first
// (so a rejected call never gets here) and hands the values over; no lock is
// held on the way in. Each body answers the JSON text of its answer, or the
// error text the call is rejected with.
#pragma once

#include <optional>
#include <string>

#include "views/ring.hpp"
#include "base/result.hpp"
#include "config/recipe.hpp"
#include "shell/shell.hpp"

namespace pelk {

struct AppState;

// pelk_action: an ActionResult, or "that job's gone" (verb `job`).
Result<std::string> pelk_action_body(shell::App& app, AppState& state, std::string run);
// viewer_text: a JSON string, never an error.
Result<std::string> viewer_text_body(shell::App& app, AppState& state, std::string kind, std::string arg);
// use_project, open_wheel, edit_wheel: null.
Result<std::string> use_project_body(shell::App& app, AppState& state, std::string path);
Result<std::string> open_wheel_body(shell::App& app, AppState& state, std::optional<Ring> ring);
Result<std::string> edit_wheel_body(shell::App& app, AppState& state);
// set_hotkey: null, or the hot key's refusal text.
Result<std::string> set_hotkey_body(shell::App& app, AppState& state, std::string hotkey);

}  // namespace pelk
