// The job model: one run of a recipe, its status, its own worktree, a
// follow-up step waiting for a yes, the registry that holds them all, and the
// view of a job that the pages receive.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/time.hpp"
#include "base/uuid.hpp"
#include "config/project.hpp"
#include "config/recipe.hpp"
#include "jobs/job_output.hpp"
#include "os/os.hpp"
#include "state/capture.hpp"

namespace pelk {

// The values are fixed (0 to 3): other parts store and compare them.
enum class JobStatus { Running = 0, Succeeded = 1, Failed = 2, InTerminal = 3 };

// "running", "succeeded", "failed", "inTerminal".
const char* job_status_text(JobStatus s);
// "cooking", "served", "flopped", "in terminal".
const char* job_status_word(JobStatus s);

// A job's own git worktree.
struct Worktree {
  std::string repo;    // the repository's top-level folder, where merges happen
  std::string path;    // the worktree's folder
  std::string branch;  // "pelk/<slug>-<six hex digits>"
  std::string base;    // the commit HEAD had when the worktree was made
  // The canonical folder of the worktree's own git directory, as the `.git`
  // file named it when git made the worktree: a `.git` that names another
  // one is no longer this worktree's.
  std::string git_dir;
  friend bool operator==(const Worktree&, const Worktree&) = default;
};

struct Job {
  std::string title;               // the recipe's name as written
  std::string agent;               // the agent's name
  Project project;                 // a copy of the project the job runs for
  std::string dir;                 // working folder: the worktree when there is one
  std::string prompt;              // the expanded run text (PELK_PROMPT)
  AgentSpec agent_spec;            // the command line and mode used
  JobOutput output;                // everything printed, plus the runner's notes (head and newest part)
  std::optional<std::string> log;  // the log file (background jobs)
  std::string last_step;           // the last non-blank output line, cut to 90
  std::optional<std::string> session_id;
  std::optional<Worktree> worktree;
  std::optional<std::string> base;  // without a worktree: the commit to diff against
  std::vector<Recipe> then;         // follow-up steps still to run, resolved
  AgentTable agents;                // the agent table the job was launched with
  Capture capture;                  // what the hot key had captured
  Uuid id;
  SysTime started;
  std::optional<SysTime> ended;
  std::optional<std::int32_t> exit_code;  // -1: not started, or no code obtained
  std::optional<Uuid> race;
  bool settled = false;  // the worktree has been merged or thrown away
  bool merged = false;   // the worktree has been merged
  // Its end is recorded but its worktree's commit is not done yet: nothing
  // else may touch the worktree meanwhile.
  bool finishing = false;
  // A terminal was opened in its folder ("continue in terminal"): the user may
  // have worked there since the job ended.
  bool terminal_opened = false;
  JobStatus status = JobStatus::Running;
};

// A follow-up step waiting for the user's yes.
struct PendingStep {
  Recipe recipe;
  std::string question;
  Uuid job_id;  // the job whose success it follows
};

// The environment entry that marks every process of a job, those that leave
// its process tree included: "PELK_JOB=<run>/<job>", with one run id per
// registry.
inline constexpr std::string_view kJobMarkerName = "PELK_JOB=";

class CaptureEnd;  // jobs/capture_end.hpp

// What the registry's lock guards: every job of this run, the running
// processes and the steps waiting for a yes.
struct JobTable {
  std::deque<Job> jobs;                   // newest first: insert at the front
  std::map<Uuid, std::uint32_t> running;  // job id -> process id
  std::map<Uuid, PendingStep> pending;    // key (a new UUID) -> step
  // Asked to end before their process was recorded in `running`: quit has
  // begun (every job), or these jobs were stopped. start_job ends such a
  // process as it records it, so a start is never missed by either.
  bool closing = false;
  std::set<Uuid> stop_asked;
  // Jobs whose process tree is being signalled outside the lock: their waiter
  // keeps the process unreaped until the count is back to none.
  std::map<Uuid, int> signalling;
  // Each running background job's capture end, by which a stop reaches its
  // readers; dropped as the job finishes.
  std::map<Uuid, std::shared_ptr<CaptureEnd>> capture_ends;
  // Races whose end has been announced: one notice per race.
  std::set<Uuid> announced_races;
  // Races whose racers are still being started: a racer that ends before its
  // rivals are listed does not announce the end.
  std::set<Uuid> starting_races;

  // The listed job with that id (newest first, the first match), or null.
  Job* find(const Uuid& id);
  const Job* find(const Uuid& id) const;
};

// Every job of this run, behind one lock of its own: the innermost lock of the
// program (prefs, then inner, then this one). Nothing slow runs under it: no
// git, no process started or ended, no walk of /proc. It also owns the job
// runner's waiter threads, so quitting can end them in order.
class JobRegistry {
 public:
  JobRegistry() = default;
  JobRegistry(const JobRegistry&) = delete;
  JobRegistry& operator=(const JobRegistry&) = delete;
  ~JobRegistry();

  // Runs `f` on the table under the lock. The body is noexcept: a failure
  // while the lock is held ends the program rather than leave half-changed
  // jobs behind.
  template <class F>
  auto with_jobs(F&& f) noexcept -> decltype(f(std::declval<JobTable&>())) {
    std::lock_guard g(lock_);
    return f(table_);
  }

  // `f` of the listed job with that id, under the lock; none when no job has
  // it. `f` copies out only what it needs.
  template <class F>
  auto with_job(const Uuid& id, F&& f) noexcept -> std::optional<decltype(f(std::declval<const Job&>()))> {
    std::lock_guard g(lock_);
    if (const Job* job = table_.find(id)) return f(*job);
    return std::nullopt;
  }

  // The marker entry of the job with that id, and the prefix that every job
  // of this registry shares. Fixed for the registry's life: no lock.
  std::string marker(const Uuid& id) const;
  std::string run_marker() const;

  // A copy of the listed job with that id, everything but its output (which
  // can be large and is read through its own projection); none when no job
  // has it.
  std::optional<Job> find(const Uuid& id);

  // Waits, without the lock, until no one signals the job's process tree any
  // longer; the job's waiter calls it after its `running` entry is gone and
  // before it reaps the process.
  void wait_unsignalled(const Uuid& id);
  // Ends a `signalling` mark taken under the lock, and wakes the waiter.
  void end_signalling(const Uuid& id);

  // Keeps a job's waiter thread until join_threads; `done` is set by the
  // thread as its last step, so finished waiters are joined as new ones come.
  void adopt_thread(os::Thread thread, std::shared_ptr<std::atomic<bool>> done);
  // Joins every waiter, those started meanwhile (follow-up steps) included,
  // until none is left. Never call it with the lock held or from a waiter.
  void join_threads();
  // The same, joining only waiters that have finished, until `until`: true
  // once none is left, false when some still run then (they stay owned).
  bool join_threads_until(os::Instant until);

 private:
  struct Owned {
    os::Thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Moves the finished waiters out of `threads_`; threads_lock_ is held.
  std::vector<Owned> take_finished_locked();
  const Uuid run_ = os::new_uuid();
  std::mutex lock_;
  std::condition_variable signalled_;
  JobTable table_;
  std::mutex threads_lock_;  // never held together with lock_
  std::vector<Owned> threads_;
};

// One job as the pages see it. Copies only, so it outlives the lock.
struct JobView {
  Uuid id;
  std::string title;
  std::string agent;
  std::string project;  // the project's name, not its folder
  JobStatus status = JobStatus::Running;
  std::string word;
  std::string last_step;
  std::optional<std::string> branch;  // none without a worktree
  bool settled = false;
  SysTime started;
  std::optional<SysTime> ended;
};

// A fresh running job with a new id and start time; every other field empty or
// absent. The caller fills in what it owns and inserts it at the front.
Job new_job(const std::string& title, const std::string& agent, const Project& project, std::string dir,
            std::string prompt, AgentSpec agent_spec);

}  // namespace pelk
