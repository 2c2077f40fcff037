// A job's own git worktree: made from the committed HEAD of the project's
// repository on a new branch under ~/.pelk/worktrees, and committed when the
// job ends.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "config/project.hpp"
#include "jobs/job.hpp"

namespace pelk {

// The address of Pelk's own commits (user name "pelk").
inline constexpr const char* kCommitEmail = "pelk@pelk.invalid";

// A new worktree on branch "pelk/<slug>-<6 hex>" in
// <home>/.pelk/worktrees/<project name>/<slug>-<6 hex>. The error is the
// user's text: not a repository, no commits yet, or git's own refusal.
Result<Worktree> create_worktree(const Project& project, const std::string& slug);

struct WorktreeCommit {
  bool differs = false;  // HEAD now differs from the worktree's base (or git failed to tell)
  // git's text when staging or committing failed: the worktree's changes are
  // then not (all) on its branch.
  std::optional<std::string> failure;
};

// The program's own folder of a job's files (screenshots, logs): never part of
// a job's commit.
inline constexpr const char* kOutFolder = ".pelk/out";

// Stages every change but those under .pelk/out and, when anything is
// staged, commits it with the message as "pelk" without signing. Then tells
// whether the branch differs from its base.
WorktreeCommit commit_worktree(const Worktree& worktree, const std::string& message);

// The folder that holds a project's worktrees: <home>/.pelk/worktrees/<name>,
// or the same under the current folder when there is no home.
std::string worktrees_folder(const std::string& project_name);

// Why the worktree of job `id` cannot be merged or thrown away now: a job in
// the same worktree that is not settled is still running (the job itself only
// when `count_itself`) or has ended but not yet committed its worktree (the
// job itself too), or the newest job in it succeeded with steps to follow
// that have neither started nor been parked for a yes. A step parked for a
// yes holds nothing: the merge or yeet withdraws it. None when it is free or
// the job is not listed. The caller holds the registry lock.
std::optional<std::string> worktree_busy_locked(const JobTable& registry, const Uuid& id, bool count_itself);

}  // namespace pelk
