#include "app/set_project.hpp"

#include <algorithm>
#include <mutex>

#include "app/builtin_agents.hpp"
#include "config/paths.hpp"
#include "config/wheel_config_file.hpp"
#include "state/app_state.hpp"

namespace pelk {

void push_recent(std::vector<std::string>& recents, const std::string& path) {
  std::erase_if(recents, [&](const std::string& r) { return paths_equal(r, path); });
  recents.insert(recents.begin(), path);
  if (recents.size() > kMaxRecents) recents.resize(kMaxRecents);
}

void set_project(shell::App& app, Project project, Capture capture) {
  auto state = shell::app_state(app);
  if (!state) return;

  with_prefs(*state, [&](Prefs& prefs) { push_recent(prefs.recents, project.path); });
  save_current_prefs(*state);

  WheelConfigRead read = read_wheel_config(project);
  // The agents file is read afresh, before `inner` is taken: nothing under it
  // touches files.
  AgentTable agents = layer_agents(read_user_agents(), read.wheel_config.agents);

  with_inner(*state, [&](WheelSession& in) {
    in.agent_table = std::move(agents);
    in.wheel_config = std::move(read.wheel_config);
    in.alert = std::move(read.alert);
    in.project = std::move(project);
    in.capture = std::move(capture);
  });
}

void save_current_prefs(AppState& state) {
  // Saves one at a time, each of the values current when it starts, so the
  // last file written holds the newest; `prefs` is held only for the copy.
  static std::mutex saving;
  std::lock_guard g(saving);
  Prefs copy = with_prefs(state, [](Prefs& p) { return p; });
  save_prefs(copy);
}

}  // namespace pelk
