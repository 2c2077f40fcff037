#include "app/quit.hpp"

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

}  // namespace pelk
