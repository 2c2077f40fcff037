// The wheel's commands: see wheel_commands.hpp.
#include "commands/wheel_commands.hpp"

#include "app/tray.hpp"
#include "app/wheel.hpp"
#include "page_records/job_action_ring.hpp"
#include "page_records/rings.hpp"
#include "page_records/slice_views.hpp"

namespace pelk {

namespace {
// The JSON text that every command with nothing to report answers.
const std::string kNull = "null";
}

// Only the app is needed here: the wheel is dismissed and null answered.
Result<std::string> hide_command(shell::App& app) {
  dismiss_wheel(app);
  return kNull;
}

Result<std::string> open_wheel_command(AppState& state, std::optional<Ring> ring) {
  open_wheel_with_ring(*state.app, ring);
  return kNull;
}

// The ring's recipes are taken from the wheel session that with_inner lends; the job table is read
// again when the recipes become slice views.
Result<std::string> ring_command(AppState& state, Ring kind) {
  std::vector<Recipe> recipes = with_inner(state,
                                           [&](WheelSession& inner) { return ring_recipes(kind, inner, *state.jobs); });
  return respond_slice_views(build_slice_views(recipes, *state.jobs));
}

// An id without job action facts answers an empty JSON array, not an error.
Result<std::string> served_ring_command(AppState& state, const Uuid& id) {
  auto job = find_job_action_facts(*state.jobs, id);
  if (!job) return std::string("[]");
  return respond_slice_views(build_slice_views(job_action_slices(*job, *state.jobs), *state.jobs));
}

}  // namespace pelk
