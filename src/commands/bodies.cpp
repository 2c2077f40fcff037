// The command bodies: each carries out its command with the values the
// handler has read and answers the JSON text the page gets, or the text its
// call is rejected with.
#include "commands/bodies.hpp"

#include "base/json.hpp"
#include "commands/pelk_action.hpp"
#include "commands/project_commands.hpp"
#include "commands/viewer.hpp"
#include "state/app_state.hpp"
#include "views/action_result.hpp"

namespace pelk {

namespace {

const char* const kNull = "null";

}  // namespace

Result<std::string> pelk_action_body(shell::App&, AppState& state, std::string run) {
  return write_action_result(pelk_action(state, run));
}

Result<std::string> viewer_text_body(shell::App&, AppState& state, std::string kind, std::string arg) {
  return json_quote(viewer_text(*state.jobs, kind, arg));
}

Result<std::string> use_project_body(shell::App&, AppState& state, std::string path) {
  use_project(state, path);
  return std::string(kNull);
}

Result<std::string> open_wheel_body(shell::App&, AppState& state, std::optional<Ring> ring) {
  open_wheel(state, ring);
  return std::string(kNull);
}

Result<std::string> edit_wheel_body(shell::App&, AppState& state) {
  edit_wheel(state);
  return std::string(kNull);
}

Result<std::string> set_hotkey_body(shell::App&, AppState& state, std::string hotkey) {
  PELK_TRY(set_hotkey(state, hotkey));
  return std::string(kNull);
}

}  // namespace pelk
