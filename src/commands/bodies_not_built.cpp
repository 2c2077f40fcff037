// Stand-ins for the command bodies that are not built yet: each call is
// rejected with "not built yet" and changes nothing.
#include "commands/bodies.hpp"

namespace pelk {

namespace {
Error not_built() { return fail("not built yet"); }
}  // namespace

Result<std::string> start_recipe_for_project(shell::App&, AppState&, Recipe, std::optional<std::string>) {
  return not_built();
}
Result<std::string> ask_body(shell::App&, AppState&, std::string, std::string, bool, bool) { return not_built(); }
Result<std::string> race_body(shell::App&, AppState&, std::string) { return not_built(); }
Result<std::string> pelk_action_body(shell::App&, AppState&, std::string) { return not_built(); }
Result<std::string> viewer_text_body(shell::App&, AppState&, std::string, std::string) { return not_built(); }
Result<std::string> use_project_body(shell::App&, AppState&, std::string) { return not_built(); }
Result<std::string> open_wheel_body(shell::App&, AppState&, std::optional<Ring>) { return not_built(); }
Result<std::string> edit_wheel_body(shell::App&, AppState&) { return not_built(); }
Result<std::string> set_hotkey_body(shell::App&, AppState&, std::string) { return not_built(); }

}  // namespace pelk
