// The tray panel's project, wheel, wheel-file and hot-key commands.
#include "commands/project_commands.hpp"

#include "app/hotkey.hpp"
#include "app/set_project.hpp"
#include "app/tray.hpp"
#include "app/wheel_file.hpp"
#include "config/prefs.hpp"
#include "config/project_root.hpp"

namespace pelk {

void use_project(AppState& state, const std::string& path) {
  Project project = find_project_root(path);
  Capture capture = with_inner(state, [](AppInner& in) { return in.capture; });
  set_project(*state.app, std::move(project), std::move(capture));
}

void open_wheel(AppState& state, std::optional<Ring> ring) { open_wheel_with_ring(*state.app, ring); }

void edit_wheel(AppState& state) {
  // The project is copied out: the file is written and its opener started
  // without a lock held.
  std::optional<Project> project = with_inner(state, [](AppInner& in) { return in.project; });
  if (project) write_wheel_file(*state.app, *project);
}

Status set_hotkey(AppState& state, const std::string& hotkey) {
  if (Status registered = register_hotkey(*state.app, hotkey); !registered) return registered;
  with_prefs(state, [&](Prefs& prefs) { prefs.hotkey = hotkey; });
  save_current_prefs(state);
  return {};
}

}  // namespace pelk
