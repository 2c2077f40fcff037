// The three ends of a job's life from the wheel: stop its process, throw its
// worktree away (yeet), or take its work into the checkout as staged changes
// (merge). All run git synchronously on the calling thread.
#pragma once

#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/uuid.hpp"
#include "jobs/job.hpp"
#include "shell/shell.hpp"

namespace pelk {

// The text of a failed squash merge when git printed nothing.
inline constexpr const char* kMergeConflict = "the merge hit a conflict";
// Why a worktree whose changes could not all be committed is not merged.
inline constexpr const char* kUncommittedWork = "its worktree still has uncommitted changes, so nothing was merged";

// Why a job opened in a terminal keeps its worktree: its window may still be
// open on it, and it holds changes nobody committed.
inline constexpr const char* kTerminalWork =
    "it was opened in a terminal and its worktree has uncommitted changes; commit or discard them there first";

// kTerminalWork for a job opened in a terminal whose worktree has changes
// nobody committed (or git cannot tell); none for any other job. Runs git.
std::optional<std::string> terminal_holds_work(const Job& job);

// Ends the process tree of the job when it runs in the background; any other
// job is left alone. The waiter records the end.
void kill_job(JobRegistry& registry, const Uuid& id);

// `git worktree remove --force` of the folder, then `git branch -D` of the
// branch, both in the repository; every outcome ignored.
void remove_worktree_and_branch(const Worktree& worktree);

// Stops the job, then removes its worktree and branch and marks it settled
// (with every job in the same worktree), followed by `jobs`. A job that is not
// listed or has no worktree ends after the stop, with no event. Refused, with
// the reason and nothing stopped or removed, while another job still runs in
// the worktree or a follow-up step in it waits for its yes, and while a job
// opened in a terminal has uncommitted changes there.
Status yeet_job(shell::App& app, JobRegistry& registry, const Uuid& id);

struct MergeOutcome {
  enum class Kind { Merged, NothingToMerge, Failed };
  Kind kind = Kind::NothingToMerge;
  std::string failure;  // Failed: what the user is told
};

// Commits what the job left in its worktree (never its .pelk/out), carries
// its .pelk/out into the checkout's (carry_outputs: both sides' files kept),
// takes the branch into the checkout as staged changes (a squash merge while
// the checkout descends from the job's base, else only the job's own
// changes, base to branch), removes the worktree and branch and settles the
// job and every job in the same worktree; when the job raced, the other
// unsettled racers' process trees are ended, then their worktrees and
// branches removed, and they are settled. Then `jobs`.
// Nothing to merge: the job is not listed, has no worktree or was settled
// already; no git runs. Refused, before any git, while the job or another in
// its worktree runs or a follow-up step in it waits for its yes, and while a
// job opened in a terminal has uncommitted changes there; refused before
// anything is committed or copied when the worktree holds a repository of its
// own that is no submodule (naming it), and before the checkout's files are
// touched when an output cannot be carried. A failure changes nothing else:
// the checkout's files and index are left as they were (outputs carried
// before a failed merge stay in its .pelk/out), the worktree, branch and
// registry stay.
MergeOutcome merge_job(shell::App& app, JobRegistry& registry, const Uuid& id);

}  // namespace pelk
