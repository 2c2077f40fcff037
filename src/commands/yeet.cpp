// Stopping a job and throwing its worktree away.
#include <mutex>

#include "commands/worktree_actions.hpp"
#include "jobs/git.hpp"
#include "jobs/job_events.hpp"
#include "jobs/kill_jobs.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"

namespace pelk {

void kill_job(JobRegistry& registry, const Uuid& id) {
  std::optional<std::uint32_t> pid = registry.with_jobs([&](const JobTable& t) -> std::optional<std::uint32_t> {
    if (auto it = t.running.find(id); it != t.running.end()) return it->second;
    return std::nullopt;
  });
  // kill_job_tree checks again under the lock that the pid is still this
  // job's, so a process that ended meanwhile is never mistaken for another.
  if (pid) kill_job_tree(registry, id, *pid);
}

void remove_worktree_and_branch(const Worktree& worktree) {
  // "--": a recorded path or branch is never read as an option.
  run_git_or_log("yeet", {"worktree", "remove", "--force", "--", worktree.path}, worktree.repo);
  run_git_or_log("yeet", {"branch", "-D", "--", worktree.branch}, worktree.repo);
}

std::optional<std::string> terminal_holds_work(const Job& job) {
  if (job.status != JobStatus::InTerminal || !job.worktree || !os::is_dir(job.worktree->path)) return std::nullopt;
  GitResult status = run_git({"status", "--porcelain", "--", ".", std::string(":(exclude)") + kOutFolder},
                             job.worktree->path);
  if (status.ok && status.text.empty()) return std::nullopt;
  return std::string(kTerminalWork);
}

Status yeet_job(shell::App& app, JobRegistry& registry, const Uuid& id) {
  std::optional<Job> job = find_job(registry, id);
  if (job && job->worktree) {
    if (auto busy = registry.with_jobs([&](JobTable& t) { return worktree_busy_locked(t, id, false); }))
      return fail(*busy);
    if (auto working = terminal_holds_work(*job)) return fail(*working);
  }
  kill_job(registry, id);
  if (!job || !job->worktree) return {};
  remove_worktree_and_branch(*job->worktree);
  registry.with_jobs([&](JobTable& t) {
    for (Job& j : t.jobs)
      if (j.id == id || (j.worktree && j.worktree->path == job->worktree->path)) j.settled = true;
  });
  emit_jobs(app, registry);
  return {};
}

}  // namespace pelk
