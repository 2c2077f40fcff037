#include "app/quit.hpp"

#include "jobs/kill_jobs.hpp"
#include "state/app_state.hpp"

namespace pelk {

void quit_app(shell::App& app) {
  if (auto state = shell::app_state(app); state && state->jobs) kill_all_jobs(*state->jobs);
  shell::exit_app(app, 0);
}

}  // namespace pelk
