/*
 * Starts a finished job's next recipe with what that job had and, under the registry lock, pulls
 * out parked steps whose job is settled so they can be announced as dropped.
 */
#include "jobs/follow_up.hpp"

#include <fmt/format.h>

#include <utility>

#include "base/text.hpp"
#include "jobs/job_events.hpp"
#include "jobs/launch.hpp"

namespace pelk {

void run_then_chain(const JobHost& host, const Job& job, Recipe step) {
  LaunchOptions options;
  options.worktree = job.worktree;
  options.isolate = false;
  std::vector<Recipe> rest;
  // Only the steps after `step` go on; a one-step list leaves rest empty, so the chain stops after
  // this launch.
  if (job.then.size() > 1) rest.assign(job.then.begin() + 1, job.then.end());
  options.then = std::move(rest);
  // A step that does not start has been recorded as failed and announced; the
  // rest of the chain goes with it.
  (void)launch_recipe(host, std::move(step), job.project, job.agents, job.capture, std::move(options));
}

void run_then_chain(AppState& state, const Job& job, Recipe step) {
  run_then_chain(job_host(state), job, std::move(step));
}

std::vector<PendingStep> withdraw_settled_steps_locked(JobTable& table) {
  std::vector<PendingStep> taken;
  for (auto it = table.pending.begin(); it != table.pending.end();) {
    // A step whose job is no longer in the table stays in pending; only a job that is found and
    // settled releases it.
    const Job* job = table.find(it->second.job_id);
    if (job && job->settled) {
      taken.push_back(std::move(it->second));
      // erase returns the next iterator, so the loop moves on without touching the erased entry.
      it = table.pending.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

void announce_withdrawn_steps(shell::App& app, const std::vector<PendingStep>& steps, const std::string& job_title,
                              const std::string& what, bool worktree_gone) {
  std::string body = worktree_gone ? fmt::format("its worktree is gone: {} was {}.", to_lower(job_title), what)
                                   : fmt::format("{} was {}; what is left of its worktree isn't used any more.",
                                                 to_lower(job_title), what);
  for (const PendingStep& step : steps)
    notify_job_event(app, fmt::format("{} won't run", to_lower(step.recipe.name)), body);
}

}  // namespace pelk
