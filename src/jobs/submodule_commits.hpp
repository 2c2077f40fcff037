// Commits a job made inside a submodule of the project. A merge stages the
// submodule's new commit id in the checkout, and removing the worktree then
// deletes the worktree's copy of the submodule (its folder, or its git folder
// under the worktree's own git folder): where that copy was the only one
// holding the commit, the checkout would name a commit that no longer exists.
#pragma once

#include "base/result.hpp"
#include "jobs/job.hpp"

namespace pelk {

// Makes sure that every submodule commit the merge of the worktree stages
// (each gitlink at a path of the base's or the branch's .gitmodules that the
// branch sets, base to branch) is held by the checkout's copy of that
// submodule before the worktree goes: a commit only the worktree's copy holds
// is fetched from it into the checkout's. A commit that the worktree's copy
// does not hold either is not the worktree's to lose and is left alone.
// Fails, naming the submodules, when the checkout has no copy of such a
// submodule to take the commit in, or git could not carry it; the checkout's
// files and index are untouched either way (a fetch only adds objects).
Status carry_submodule_commits(const Worktree& worktree);

}  // namespace pelk
