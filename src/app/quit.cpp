#include "app/quit.hpp"

#include <chrono>
#include <thread>

#include "jobs/git.hpp"
#include "jobs/kill_jobs.hpp"
#include "state/app_state.hpp"

namespace pelk {

void quit_app(shell::App& app) {
  if (auto state = shell::app_state(app)) {
    // Git (and the hooks it runs) is ended first and refused meanwhile, so
    // the worker's running work ends soon; the worker is joined before the
    // jobs are killed, so no work starts a job after that.
    EndGit end_git;
    state->work.stop();
    if (state->jobs) kill_all_jobs(*state->jobs);
  }
  shell::exit_app(app, 0);
}

void end_jobs(shell::App& app) {
  auto state = shell::app_state(app);
  if (!state) return;
  {
    // Whatever ended the loop, the worker's git ends and the worker is joined
    // before the jobs go, as in quit_app.
    EndGit end_git;
    state->work.stop();
  }
  if (state->jobs) {
    // Whatever ended the loop, no job outlives it: the processes first, then
    // their waiters, each of which joins its readers.
    kill_all_jobs(*state->jobs);
    state->jobs->join_threads();
  }
  // A release watcher polls for a bounded time and holds the application.
  while (state->release_watchers.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace pelk
