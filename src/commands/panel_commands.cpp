// The tray panel's commands: see panel_commands.hpp.
#include "commands/panel_commands.hpp"

#include <algorithm>

#include "app/hotkey.hpp"
#include "app/quit.hpp"
#include "app/set_project.hpp"
#include "app/tray.hpp"
#include "app/wheel.hpp"
#include "app/wheel_file.hpp"
#include "config/prefs.hpp"
#include "config/project_root.hpp"
#include "jobs/job_events.hpp"
#include "os/log.hpp"

namespace pelk {

namespace {
// The JSON text null, the answer of each command here that has nothing else to tell.
const std::string kNull = "null";
}

// The wheel is dismissed before the tray menu is toggled, whether the toggle then opens the menu
// or closes it.
Result<std::string> show_menu_command(shell::App& app) {
  dismiss_wheel(app);
  toggle_tray_menu(app);
  return kNull;
}

Result<std::string> quit_command(shell::App& app) {
  quit_app(app);
  return kNull;
}

Result<std::string> clear_finished_command(shell::App& app, AppState& state) {
  // With no job registry there is nothing to clear, and no jobs event is sent.
  if (!state.jobs) return kNull;
  state.jobs->with_jobs([](JobTable& t) {
    auto& jobs = t.jobs;
    // Erase-remove under the registry lock: a job goes when it is not running and either never had
    // a worktree or is settled. A finished job whose worktree is still unsettled stays, since it
    // can still be merged or yeeted.
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                              [](const Job& j) {
                                return j.status != JobStatus::Running && (!j.worktree || j.settled);
                              }),
               jobs.end());
  });
  // Sent after the lock is released, and sent even when nothing was removed.
  emit_jobs(app, *state.jobs);
  return kNull;
}

Result<std::string> set_autostart_command(shell::App& app, bool on) {
  PELK_TRY(on ? shell::enable_autostart(app) : shell::disable_autostart(app));
  return kNull;
}

void use_project(AppState& state, const std::string& path, std::function<void()> done) {
  set_project_later(
      state,
      [&state, path] {
        Project project = find_project_root(path);
        Capture capture = with_inner(state, [](WheelSession& in) { return in.capture; });
        return std::optional<FoundProject>(FoundProject{std::move(project), std::move(capture)});
      },
      std::move(done));
}

void edit_wheel(AppState& state) {
  // The project is copied out: the file is written and its opener started
  // without a lock held.
  std::optional<Project> project = with_inner(state, [](WheelSession& in) { return in.project; });
  if (project) write_wheel_file(*state.app, *project);
}

Status set_hotkey(AppState& state, const std::string& hotkey) {
  if (Status registered = register_hotkey(*state.app, hotkey); !registered) {
    // The change released the combination held so far: it is taken again, so
    // the hot key the panel goes on showing is the one that works.
    std::string earlier = with_prefs(state, [](Prefs& prefs) { return prefs.hotkey; });
    // A failure to take the earlier combination back is only logged; the answer stays the new hot
    // key's refusal.
    os::log_if_failed("hot key", "registering " + earlier + " again", register_hotkey(*state.app, earlier));
    return registered;
  }
  // Stored and saved only after the registration worked, so the preferences never name a hot key
  // that failed.
  with_prefs(state, [&](Prefs& prefs) { prefs.hotkey = hotkey; });
  save_current_prefs(state);
  return {};
}

Result<std::string> edit_wheel_command(AppState& state) {
  edit_wheel(state);
  return kNull;
}

Result<std::string> set_hotkey_command(AppState& state, const std::string& hotkey) {
  PELK_TRY(set_hotkey(state, hotkey));
  return kNull;
}

}  // namespace pelk
