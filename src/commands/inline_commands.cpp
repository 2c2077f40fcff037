/*
 * Each command does one shell or state step and answers the JSON text null; the ring commands
 * instead answer slice views. Those are built from recipes gathered inside with_inner, with the
 * views made after it returns. Clearing finished jobs edits the job table in place through
 * with_jobs and only then emits the jobs event, so the event follows the erase.
 */
#include "commands/inline_commands.hpp"

#include <algorithm>
#include <mutex>

#include "app/quit.hpp"
#include "app/tray.hpp"
#include "app/wheel.hpp"
#include "jobs/job_events.hpp"
#include "views/job_action_ring.hpp"
#include "views/rings.hpp"
#include "views/slice_views.hpp"

namespace pelk {

namespace {
// The one answer for commands with nothing to return; each return builds its Result from this
// text.
const std::string kNull = "null";
}

Result<std::string> hide_command(shell::App& app) {
  dismiss_wheel(app);
  return kNull;
}

Result<std::string> show_menu_command(shell::App& app) {
  // The wheel is dismissed before the tray menu toggles, so the two never show together from this
  // call.
  dismiss_wheel(app);
  toggle_tray_menu(app);
  return kNull;
}

Result<std::string> quit_command(shell::App& app) {
  quit_app(app);
  return kNull;
}

Result<std::string> clear_finished_command(shell::App& app, AppState& state) {
  // Before the job table exists there is nothing to clear, and no jobs event is sent.
  if (!state.jobs) return kNull;
  state.jobs->with_jobs([](JobTable& t) {
    auto& jobs = t.jobs;
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(),
                              [](const Job& j) {
                                // A job is removed when it is not running and either had no
                                // worktree or its worktree is settled; a finished job whose
                                // worktree is not settled stays.
                                return j.status != JobStatus::Running && (!j.worktree || j.settled);
                              }),
               jobs.end());
  });
  emit_jobs(app, *state.jobs);
  return kNull;
}

Result<std::string> set_autostart_command(shell::App& app, bool on) {
  // A failure from the shell leaves through PELK_TRY as this command's error; null is answered
  // only on success.
  PELK_TRY(on ? shell::enable_autostart(app) : shell::disable_autostart(app));
  return kNull;
}

Result<std::string> ring_command(AppState& state, Ring kind) {
  // The recipes are copied out inside with_inner, and the views are built from them once that call
  // has returned.
  std::vector<Recipe> recipes =
      with_inner(state, [&](AppInner& inner) { return ring_recipes(kind, inner, *state.jobs); });
  return respond_slice_views(build_slice_views(recipes, *state.jobs));
}

Result<std::string> served_ring_command(AppState& state, const Uuid& id) {
  auto job = find_job_action_facts(*state.jobs, id);
  if (!job) return std::string("[]");
  return respond_slice_views(build_slice_views(job_action_slices(*job, *state.jobs), *state.jobs));
}

}  // namespace pelk
