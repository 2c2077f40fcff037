// Whether a job's worktree is still the one git made for it. Its `.git` file
// names the worktree's own git directory; a job that rewrites, replaces or
// removes it points git at another repository (the user's checkout, or one in
// a folder above), where Pelk's commits, merges and removals must never land.
#pragma once

#include <optional>
#include <string>

#include "jobs/job.hpp"

namespace pelk {

// Why nothing is done in a worktree whose `.git` names another git directory.
inline constexpr const char* kForeignGitDir = "its worktree's .git isn't the one pelk made";

// The canonical git directory that the folder's `.git` file names ("gitdir:
// <path>", a relative path read from the folder). None when `.git` is
// missing, a link, anything but a small regular file, or names no folder. A
// link at `.git` is never followed.
std::optional<std::string> worktree_git_dir(const std::string& folder);

// kForeignGitDir when the worktree's folder is there but its `.git` no longer
// names the git directory recorded when it was made; none while it does, and
// none when the folder is gone (nothing of it is left to touch).
std::optional<std::string> foreign_git_dir(const Worktree& worktree);

}  // namespace pelk
