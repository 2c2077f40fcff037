// Repositories of their own inside a job's worktree. git keeps such a folder
// as a bare commit id (a gitlink): a merge would stage the id and leave an
// empty folder, and removing the worktree would take the repository's only
// copy with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "jobs/job.hpp"

namespace pelk {

// The worktree's folders, relative to its top and sorted, that hold a
// repository of their own and are no submodule of the project (not a path of
// the base's .gitmodules): untracked ones, and gitlinks that the job's
// changes add or change (its base to the worktree's index, committed or only
// staged; its base to its branch when the folder is gone). .pelk/out is left
// out: its outputs are carried as files.
std::vector<std::string> nested_repositories(const Worktree& worktree);

// Why the worktree cannot be merged, naming those folders; none when there
// are none.
std::optional<std::string> nested_repository_refusal(const Worktree& worktree);

}  // namespace pelk
