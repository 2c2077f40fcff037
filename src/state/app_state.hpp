// The program's one state: the application handle, the job registry and the
// two locks `inner` and `prefs`. Lock order, wherever two or three are held:
// `prefs`, then `inner`, then the job registry's own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/prefs.hpp"
#include "config/project.hpp"
#include "config/recipe.hpp"
#include "os/os.hpp"
#include "state/capture.hpp"
#include "state/latest_work.hpp"
#include "state/release_clock.hpp"
#include "state/work_queue.hpp"

namespace pelk {

class JobRegistry;  // jobs/job.hpp
namespace shell {
struct App;  // shell/shell.hpp
}

// The changes of the current project: each takes a ticket where it is asked
// for, its files may be read elsewhere, and it is applied only when no newer
// one has been; what must show the newest project waits here until it is.
struct ProjectChanges {
  std::uint64_t asked = 0;    // the newest ticket handed out
  std::uint64_t applied = 0;  // the newest ticket applied (or given up)
  // Work to run once `applied` reaches its ticket, with no lock held.
  std::vector<std::pair<std::uint64_t, std::function<void()>>> waiting;
};

// Everything derived from the current project, and the wheel's own state.
struct WheelSession {
  Capture capture;
  PelkFile wheel_config;
  std::optional<Project> project;
  std::optional<std::string> alert;
  std::optional<os::Instant> summoned_at;
  AgentTable agent_table;
  bool wheel_open = false;
  // Summons so far: the number of the one on show (or shown last).
  std::uint64_t summons = 0;
  ProjectChanges changes;
};

struct AppState {
  shell::App* app = nullptr;  // the application that owns this state
  std::shared_ptr<JobRegistry> jobs;
  std::mutex inner_lock;
  WheelSession inner;
  std::mutex prefs_lock;
  Prefs prefs;
  // The clock and sleep of the release watcher; empty: the real ones.
  ReleaseClock release_clock;
  // Release watchers still running (they hold the state, not the shell).
  std::atomic<int> release_watchers{0};
  // Saves of the preferences, off the threads that change them.
  LatestWork prefs_saves;
  // Finding projects and reading their files for the hot key and the panel,
  // in the order asked, apart from the commands' git work.
  WorkQueue projects;
  // The quit signals received (SIGTERM, SIGHUP, SIGINT).
  std::atomic<int> quit_signals{0};
  // Quitting begins once; what it keeps in force from then on (git refused)
  // is held here until the state goes.
  std::once_flag quit_begun;
  std::shared_ptr<void> quit_holds;
  // The commands' worker (git, process starts, file work). Last, so it is
  // stopped and joined before anything its work uses goes; the two above
  // outlive the work that posts to them.
  WorkQueue work;
};

// Runs `f` on the value under its lock. The body is noexcept: a failure while
// a lock is held ends the program at once instead of leaving half-changed
// state behind an unlocked mutex.
template <class T, class F>
auto with_lock(std::mutex& m, T& v, F&& f) noexcept -> decltype(f(v)) {
  std::lock_guard g(m);
  return f(v);
}

template <class F>
auto with_inner(AppState& s, F&& f) noexcept {
  return with_lock(s.inner_lock, s.inner, std::forward<F>(f));
}

template <class F>
auto with_prefs(AppState& s, F&& f) noexcept {
  return with_lock(s.prefs_lock, s.prefs, std::forward<F>(f));
}

}  // namespace pelk
