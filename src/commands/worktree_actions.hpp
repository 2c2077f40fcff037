// The three ends of a job's life from the wheel: stop its process, throw its
// worktree away (yeet), or take its work into the checkout as staged changes
// (merge). All run git synchronously on the calling thread.
#pragma once

#include <string>

#include "base/uuid.hpp"
#include "jobs/job.hpp"
#include "shell/shell.hpp"

namespace pelk {

// The text of a failed squash merge when git printed nothing.
inline constexpr const char* kMergeConflict = "the merge hit a conflict";
// Why a worktree whose changes could not all be committed is not merged.
inline constexpr const char* kUncommittedWork = "its worktree still has uncommitted changes, so nothing was merged";

// Ends the process tree of the job when it runs in the background; any other
// job is left alone. The waiter records the end.
void kill_job(JobRegistry& registry, const Uuid& id);

// `git worktree remove --force` of the folder, then `git branch -D` of the
// branch, both in the repository; every outcome ignored.
void remove_worktree_and_branch(const Worktree& worktree);

// Stops the job, then removes its worktree and branch and marks it settled,
// followed by `jobs`. A job that is not listed or has no worktree ends after
// the stop, with no event.
void yeet_job(shell::App& app, JobRegistry& registry, const Uuid& id);

struct MergeOutcome {
  enum class Kind { Merged, NothingToMerge, Failed };
  Kind kind = Kind::NothingToMerge;
  std::string failure;  // Failed: what the user is told
};

// Commits what the job left in its worktree, squash-merges the branch into the
// checkout, removes the worktree and branch and settles the job; when the job
// raced, the other unsettled racers lose their worktrees and branches too
// (under the registry lock) and are settled. Then `jobs`.
// Nothing to merge: the job is not listed, has no worktree or was settled
// already; no git runs. A failure changes nothing: the checkout is left as it
// was, the worktree, branch and registry stay.
MergeOutcome merge_job(shell::App& app, JobRegistry& registry, const Uuid& id);

}  // namespace pelk
