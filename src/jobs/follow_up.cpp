#include "jobs/follow_up.hpp"

#include <utility>

#include "jobs/launch.hpp"

namespace pelk {

void run_then_chain(const JobHost& host, const Job& job, Recipe step) {
  LaunchOptions options;
  options.worktree = job.worktree;
  options.isolate = false;
  std::vector<Recipe> rest;
  if (job.then.size() > 1) rest.assign(job.then.begin() + 1, job.then.end());
  options.then = std::move(rest);
  // A step that does not start has been recorded as failed and announced; the
  // rest of the chain goes with it.
  (void)launch_recipe(host, std::move(step), job.project, job.agents, job.capture, std::move(options));
}

void run_then_chain(AppState& state, const Job& job, Recipe step) {
  run_then_chain(job_host(state), job, std::move(step));
}

}  // namespace pelk
