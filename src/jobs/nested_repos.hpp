// Repositories of their own inside a job's worktree. git keeps such a folder
// as a bare commit id (a gitlink), or, inside an ignored folder, not at all: a
// merge would stage the id or nothing, and removing the worktree would take
// the repository's only copy with it. The same look names what of a worktree
// the user may not read, which no removal can take either.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "jobs/job.hpp"

namespace pelk {

// How many entries of the worktree's ignored folders are looked at, at most,
// for a repository inside them: a few hundred thousand files of installed
// packages are looked through in well under a second.
inline constexpr std::size_t kMaxIgnoredEntries = 2'000'000;

// The worktree's folders, relative to its top and sorted, that hold a
// repository of their own (a `.git` entry of any kind) or are one (a git
// directory, bare or not: HEAD, objects/ and refs/), and are no submodule of
// the project. Those git does not track at all, whatever their path (a
// submodule's folder the job no longer tracks among them): untracked ones,
// ones anywhere inside an ignored folder of the worktree or of a submodule
// checked out in it, git directories whose objects alone are ignored. And
// gitlinks that the job's changes add or change (its base to the worktree's
// index, committed or only staged; its base to its branch when the folder is
// gone) at no path of the base's .gitmodules, whatever a submodule's `ignore`
// setting says. .pelk/out is left out: its outputs are carried as files.
// Inside ignored folders the look stops at each repository, never follows a
// link, and leaves a folder the user may not read or search: nothing in it
// can be lost, for git cannot remove it either.
// Fails, saying why, when it cannot tell: git cannot list the worktree's
// files, a folder cannot be looked through for another reason, or the ignored
// folders hold more than `max_entries` entries.
Result<std::vector<std::string>> nested_repositories(const Worktree& worktree,
                                                     std::size_t max_entries = kMaxIgnoredEntries);

// Why the worktree cannot be merged, naming those folders, or why they could
// not all be looked for; none when there are none.
std::optional<std::string> nested_repository_refusal(const Worktree& worktree,
                                                     std::size_t max_entries = kMaxIgnoredEntries);

// The folders inside `folder` (from its top, a "/" at their end) that the
// user may not read or search, as far as a look bounded like the one above
// gets (what it found before a failure, which is logged): what a removal of
// the folder leaves behind.
std::vector<std::string> unreadable_folders(const std::string& folder, std::size_t max_entries = kMaxIgnoredEntries);

}  // namespace pelk
