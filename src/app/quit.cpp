// The quit sequence, what the quit signals do, and the end of the program's
// work once its loop has ended.
#include "app/quit.hpp"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "jobs/git.hpp"
#include "jobs/kill_jobs.hpp"
#include "os/log.hpp"
#include "os/os.hpp"
#include "state/app_state.hpp"

namespace pelk {

namespace {

// How long, once the loop has ended, the worker's running work may take, and
// then the jobs' waiters and the release watchers. Git, the hooks and the jobs
// have been ended by then and nothing waits for the UI thread, so a moment is
// all they need; what does not end in time (a stranger holding a job's pipe)
// does not hold the program.
constexpr auto kWorkerGrace = std::chrono::seconds(3);
constexpr auto kThreadsGrace = std::chrono::seconds(3);

// Ends the program's work without waiting for any of it: whatever waits for
// the UI thread is answered, git now running ends (with its hooks) and no git
// starts any more, nothing more runs on the worker, and the running jobs'
// families end (a job still starting ends as its process is recorded).
void end_work(shell::App& app, AppState& state) {
  shell::refuse_ui_requests(app);
  std::call_once(state.quit_begun, [&] { state.quit_holds = std::make_shared<EndGit>(); });
  state.work.close();
  if (state.jobs) kill_all_jobs(*state.jobs);
}

bool release_watchers_end(AppState& state, os::Instant until) {
  while (state.release_watchers.load() > 0) {
    if (os::monotonic_now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace

void quit_app(shell::App& app) {
  if (auto state = shell::app_state(app)) end_work(app, *state);
  shell::exit_app(app, 0);
}

void quit_on_signal(shell::App& app, int sig) {
  auto state = shell::app_state(app);
  if (state && state->quit_signals.fetch_add(1) == 0) {
    quit_app(app);
    return;
  }
  // Asked again: the jobs end, and the program with them, now.
  if (state && state->jobs) kill_all_jobs(*state->jobs);
  os::exit_now(128 + sig);
}

bool end_jobs(shell::App& app) {
  auto state = shell::app_state(app);
  if (!state) return true;
  // No git runs from here on: neither the worker's next step nor a waiter's
  // commit of a stopped job's worktree starts a hook again.
  end_work(app, *state);
  bool ended = state->work.stop_until(os::monotonic_now() + kWorkerGrace);
  if (!ended) os::log(os::LogLevel::Warning, "quit", "the commands' worker did not end in time");
  os::Instant until = os::monotonic_now() + kThreadsGrace;
  if (state->jobs && !state->jobs->join_threads_until(until)) {
    os::log(os::LogLevel::Warning, "quit", "a job's output was still open after its process family ended");
    ended = false;
  }
  // A release watcher polls for a bounded time and holds the application.
  if (!release_watchers_end(*state, until)) ended = false;
  return ended;
}

}  // namespace pelk
