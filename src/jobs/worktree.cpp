#include "jobs/worktree.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "base/uuid.hpp"
#include "jobs/git.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

std::string failure_text(const GitResult& r, const char* fallback) {
  std::string text = trim(r.text);
  return text.empty() ? std::string(fallback) : text;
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

  (void)os::create_dirs(parent);  // git tells what went wrong, if anything
  GitResult added = run_git({"worktree", "add", "-b", branch, folder, "HEAD"}, *top);
  if (!added.ok) return fail("git worktree add failed: " + added.text);

  Worktree wt;
  wt.repo = *top;
  wt.path = folder;
  wt.branch = branch;
  wt.base = *head;
  return wt;
}

WorktreeCommit commit_worktree(const Worktree& worktree, const std::string& message) {
  WorktreeCommit result;
  GitResult staged = run_git({"add", "-A"}, worktree.path);
  if (!staged.ok) result.failure = failure_text(staged, "git add failed");

  GitResult nothing_staged = run_git({"diff", "--cached", "--quiet"}, worktree.path);
  if (!nothing_staged.ok) {
    GitResult committed = run_git({"-c", "user.name=pelk", "-c", std::string("user.email=") + kCommitEmail, "-c",
                                   "commit.gpgsign=false", "commit", "-q", "-m", message},
                                  worktree.path);
    if (!committed.ok && !result.failure) result.failure = failure_text(committed, "git commit failed");
  }

  GitResult same = run_git({"diff", "--quiet", worktree.base, "HEAD"}, worktree.path);
  result.differs = !same.ok;
  return result;
}

}  // namespace pelk
