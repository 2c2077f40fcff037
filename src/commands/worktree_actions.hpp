// The three ends of a job's life from the wheel: stop its process, throw its
// worktree away (yeet), or take its work into the checkout as staged changes
// (merge). All run git synchronously on the calling thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "base/uuid.hpp"
#include "jobs/job.hpp"
#include "shell/shell.hpp"

namespace pelk {

// The text of a failed squash merge when git printed nothing.
inline constexpr const char* kMergeConflict = "the merge hit a conflict";
// The text of a squash merge that conflicted and was put back, followed by
// the first kConflictsNamed conflicting paths.
inline constexpr const char* kMergeConflictUndone = "its changes conflict with your checkout, which was left as it was";
inline constexpr std::size_t kConflictsNamed = 5;
// Why a worktree whose changes could not all be committed is not merged;
// what stays uncommitted follows where it is known.
inline constexpr const char* kUncommittedWork = "its worktree still has uncommitted changes, so nothing was merged";

// Why a worktree that a terminal was opened in stays: its window may still be
// open on it, and it holds changes nobody committed.
inline constexpr const char* kTerminalWork =
    "a terminal was opened in its worktree, which has uncommitted changes; commit or discard them there first";

// Why the worktree of job `id` must not be merged or thrown away now, checked
// before any git touches it: what worktree_busy_locked says (`count_itself`
// as there); its `.git` names another repository; or a terminal was opened
// in it (a terminal job, or one continued in a terminal, this job or another
// in the same worktree) and it has changes nobody committed, or git cannot
// tell (kTerminalWork). None when it may go, and for a job without a
// worktree or not listed. Takes the registry lock itself; runs git without
// it.
std::optional<std::string> worktree_held(JobRegistry& registry, const Uuid& id, bool count_itself);

// Ends the process tree of the job when it runs in the background; any other
// job is left alone. The waiter records the end.
void kill_job(JobRegistry& registry, const Uuid& id);

// `git worktree remove --force` of the folder, then, once the folder is gone,
// `git branch -D` of the branch, both in the repository. Fails when the
// folder is still there (its branch is kept then), naming the folders in it
// that the user may not read (git stops at them: nothing in them is removed),
// else with git's first line; the branch's own outcome is ignored.
Status remove_worktree_and_branch(const Worktree& worktree);

// Stops the job, then removes its worktree and branch and marks it settled
// (with every job in the same worktree), withdraws the steps of those jobs
// that waited for a yes (each announced), followed by `jobs`. A job that is not
// listed or has no worktree ends after the stop, with no event. Refused, with
// the reason and nothing stopped or removed, while worktree_held holds it.
// A worktree that git could not remove fails the yeet; the job stays
// unsettled. But once git has dropped the worktree's own git directory (it
// does after removing what files it could), the yeet is done: it returns
// the loose end, the folder that stays and why, one sentence; else none.
Result<std::vector<std::string>> yeet_job(shell::App& app, JobRegistry& registry, const Uuid& id);

struct MergeOutcome {
  enum class Kind { Merged, NothingToMerge, Failed };
  Kind kind = Kind::NothingToMerge;
  std::string failure;  // Failed: what the user is told
  // Merged: each worktree left on disk and why, one sentence each (its own,
  // that git could not remove; a racer's, kept or not removed).
  std::vector<std::string> loose_ends;
};

// Commits what the job left in its worktree (never its .pelk/out), carries
// its .pelk/out into the checkout's (carry_outputs: both sides' files kept),
// takes the branch into the checkout as staged changes (a squash merge while
// the checkout descends from the job's base, else only the job's own
// changes, base to branch), removes the worktree and branch and settles the
// job and every job in the same worktree; when the job raced, the other
// unsettled racers' process trees are ended, then their worktrees and
// branches removed, and they are settled, but for those that worktree_held
// holds, which are kept. Then `jobs`.
// Nothing to merge: the job is not listed, has no worktree or was settled
// already; no git runs. Refused, before any git, while worktree_held holds
// the worktree (the job itself running included); refused before anything is
// committed or copied when the worktree holds a repository of its own that is
// no submodule (naming it; a bare one too; an ignored folder it may not read
// is left, and named among the loose ends when it keeps the worktree), when
// the commit leaves something uncommitted (naming it, inside a submodule
// too, whatever an ignore setting hides), and before the checkout's files
// are touched when an output cannot be carried. A failure changes nothing else: the checkout's
// files, index and .pelk/out are left as they were (outputs carried before a
// merge that fails are taken back, and what cannot be is named after the
// failure), the worktree, branch and registry stay. A squash merge that
// conflicts is told as kMergeConflictUndone with the conflicting paths, or
// with git's own text where the conflicts could not be put back.
MergeOutcome merge_job(shell::App& app, JobRegistry& registry, const Uuid& id);

// The end of a merge of `job` whose changes are in the checkout: the race's
// other unsettled racers that worktree_held does not hold are stopped, the
// job's worktree and theirs are removed, and the job (merged), theirs and
// every job in a removed worktree are settled, their steps that waited for a
// yes withdrawn (each announced); then `jobs`. Returns the loose ends of
// MergeOutcome.
std::vector<std::string> clear_after_merge(shell::App& app, JobRegistry& registry, const Job& job);

}  // namespace pelk
