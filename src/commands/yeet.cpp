// Stopping a job and throwing its worktree away, with the steps that waited
// for a yes in it.
#include <fmt/format.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/text.hpp"
#include "commands/worktree_actions.hpp"
#include "jobs/follow_up.hpp"
#include "jobs/git.hpp"
#include "jobs/job_events.hpp"
#include "jobs/kill_jobs.hpp"
#include "jobs/nested_repos.hpp"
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

Status remove_worktree_and_branch(const Worktree& worktree) {
  // "--": a recorded path or branch is never read as an option.
  GitResult removed = run_git({"worktree", "remove", "--force", "--", worktree.path}, worktree.repo);
  // What counts is the folder: one that was gone already is no failure. The
  // branch of a folder that stays holds its commits: it stays too.
  std::error_code ec;
  if (std::filesystem::symlink_status(worktree.path, ec).type() == std::filesystem::file_type::not_found) {
    run_git_or_log("yeet", {"branch", "-D", "--", worktree.branch}, worktree.repo);
    return {};
  }
  // git removes what it can and stops at a folder it may not read: say what
  // that was, rather than git's "Directory not empty".
  std::vector<std::string> unreadable = unreadable_folders(worktree.path);
  if (!unreadable.empty()) {
    for (std::string& folder : unreadable) folder = to_valid_utf8(folder);
    return fail("pelk can't read " + few_named(unreadable) + " in it", ErrorKind::Denied);
  }
  std::string text = trim(removed.text);
  std::string why = trim(text.substr(0, text.find('\n')));
  return fail(why.empty() ? std::string("git couldn't remove it") : why, ErrorKind::Git);
}

Result<std::vector<std::string>> yeet_job(shell::App& app, JobRegistry& registry, const Uuid& id) {
  std::optional<Job> job = find_job(registry, id);
  if (job && job->worktree)
    if (std::optional<std::string> held = worktree_held(registry, id, false)) return fail(*held);
  kill_job(registry, id);
  std::vector<std::string> loose_ends;
  if (!job || !job->worktree) return loose_ends;
  if (Status removed = remove_worktree_and_branch(*job->worktree); !removed) {
    // git removes files up to the first it cannot, then drops the worktree's
    // own git directory all the same: what is left is no worktree any more,
    // and nothing is undone by calling the yeet a failure.
    if (job->worktree->git_dir.empty() || os::exists(job->worktree->git_dir))
      return fail("its worktree couldn't be removed: " + removed.error(), ErrorKind::Git);
    loose_ends.push_back(fmt::format("its worktree is still at {} ({}).", job->worktree->path, removed.error()));
  }
  std::vector<PendingStep> withdrawn = registry.with_jobs([&](JobTable& t) {
    for (Job& j : t.jobs)
      if (j.id == id || (j.worktree && j.worktree->path == job->worktree->path)) j.settled = true;
    return withdraw_settled_steps_locked(t);
  });
  announce_withdrawn_steps(app, withdrawn, job->title, "yeeted", loose_ends.empty());
  emit_jobs(app, registry);
  return loose_ends;
}

}  // namespace pelk
