#include "jobs/worktree.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "jobs/git.hpp"
#include "jobs/worktree_check.hpp"
#include "os/log.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

std::string failure_text(const GitResult& r, const char* fallback) {
  std::string text = trim(r.text);
  return text.empty() ? std::string(fallback) : text;
}

// Records the git directory that git named in the new worktree's `.git`,
// which later tells a worktree still Pelk's from one a job pointed elsewhere.
// Without it, the worktree and its branch go again.
bool record_git_dir(Worktree& wt) {
  if (std::optional<std::string> dir = worktree_git_dir(wt.path)) {
    wt.git_dir = *dir;
    return true;
  }
  run_git_or_log("worktree", {"worktree", "remove", "--force", "--", wt.path}, wt.repo);
  run_git_or_log("worktree", {"branch", "-D", "--", wt.branch}, wt.repo);
  return false;
}

}  // namespace

std::string worktrees_folder(const std::string& project_name) {
  std::string base;
  if (auto home = os::known_folder(os::KnownFolder::Home)) {
    base = *home;
  } else if (auto here = os::current_dir()) {
    // git runs in the repository and would read a relative folder from there.
    base = *here;
  }
  return os::join(os::join(base, ".pelk/worktrees"), project_name);
}

Result<Worktree> create_worktree(const Project& project, const std::string& slug) {
  auto top = git_output("rev-parse", "--show-toplevel", project.path);
  if (!top) return fail(fmt::format("{} isn't a git repo, so it can't get its own worktree.", project.name));
  auto head = git_output("rev-parse", "HEAD", *top);
  if (!head) return fail(fmt::format("{} has no commits yet, so there's nothing to branch from.", project.name));

  std::string leaf = slug + "-" + simple(os::new_uuid()).substr(0, 6);
  std::string parent = worktrees_folder(project.name);
  std::string folder = os::join(parent, leaf);
  std::string branch = "pelk/" + leaf;

  os::log_if_failed("worktree", parent, os::create_dirs(parent));  // git then tells the user
  GitResult added = run_git({"worktree", "add", "-b", branch, folder, "HEAD"}, *top);
  if (!added.ok) return fail("git worktree add failed: " + added.text);

  Worktree wt;
  wt.repo = *top;
  wt.path = folder;
  wt.branch = branch;
  wt.base = *head;
  if (!record_git_dir(wt)) return fail("git worktree add made a worktree whose .git can't be read");
  return wt;
}

WorktreeCommit commit_worktree(const Worktree& worktree, const std::string& message) {
  WorktreeCommit result;
  // The job's own outputs (screenshots of the user's screen among them) stay
  // out of its branch; a merge carries them over as files.
  // A project that ignores the folder itself makes git refuse a pathspec
  // naming it, though nothing of it would be added: it is named only where
  // git would take it.
  std::vector<std::string> add{"add", "-A", "--", "."};
  if (!run_git({"check-ignore", "-q", "--", kOutFolder}, worktree.path).ok)
    add.push_back(std::string(":(exclude)") + kOutFolder);
  GitResult staged = run_git(add, worktree.path);
  if (!staged.ok) result.failure = failure_text(staged, "git add failed");

  // A submodule's new commit is staged like any change; its `ignore` setting
  // (which the job may have made) or the user's diff.ignoreSubmodules must
  // not hide it here.
  GitResult nothing_staged = run_git({"diff", "--cached", "--quiet", "--ignore-submodules=none"}, worktree.path);
  if (!nothing_staged.ok) {
    GitResult committed = run_git({"-c", "user.name=pelk", "-c", std::string("user.email=") + kCommitEmail, "-c",
                                   "commit.gpgsign=false", "commit", "-q", "-m", message},
                                  worktree.path);
    if (!committed.ok && !result.failure) result.failure = failure_text(committed, "git commit failed");
  }

  GitResult same = run_git({"diff", "--quiet", "--ignore-submodules=none", worktree.base, "HEAD"}, worktree.path);
  result.differs = !same.ok;
  return result;
}

std::optional<std::string> worktree_busy_locked(const JobTable& registry, const Uuid& id, bool count_itself) {
  const Job* job = nullptr;
  for (const Job& j : registry.jobs)
    if (j.id == id) job = &j;
  if (!job || !job->worktree) return std::nullopt;
  auto in_it = [&](const Job& j) { return j.worktree && j.worktree->path == job->worktree->path; };
  auto waits_for_yes = [&](const Job& j) {
    for (const auto& [key, step] : registry.pending)
      if (step.job_id == j.id) return true;
    return false;
  };
  bool newer_in_it = false;  // the list is newest first
  for (const Job& j : registry.jobs) {
    if (!in_it(j)) continue;
    // Its end is recorded, its worktree's commit not yet done.
    if (!j.settled && j.finishing)
      return std::string(j.id == id ? "it has just ended and its work is still being committed"
                                    : "a follow-up step in its worktree has just ended and is still being committed");
    if (!j.settled && j.status == JobStatus::Running) {
      if (j.id != id) return std::string("a follow-up step is still running in its worktree");
      if (count_itself) return std::string("it is still running");
    }
    // Between a job's success and its next step's start (or its question)
    // the chain has not been handed on yet.
    if (!j.settled && j.status == JobStatus::Succeeded && !j.then.empty() && !newer_in_it && !waits_for_yes(j))
      return std::string("its next step is about to start in its worktree");
    newer_in_it = true;
  }
  // A step that only waits for a yes holds nothing: a merge or yeet takes it
  // back (withdraw_settled_steps_locked).
  return std::nullopt;
}

}  // namespace pelk
