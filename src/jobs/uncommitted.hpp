// What a worktree holds that no commit does, seen past every setting that
// tells git to look away: a submodule's `ignore` (in a .gitmodules, which a
// job may edit, or in any config), diff.ignoreSubmodules and
// status.showUntrackedFiles. Removing the worktree would lose it.
#pragma once

#include <string>
#include <vector>

#include "base/result.hpp"

namespace pelk {

// The paths, from the folder's top, that git status shows as changed or
// untracked in the repository whose working folder is `folder` (its
// .pelk/out aside) and in the submodules checked out in it, one inside the
// other: a submodule that shows changes of its own is named itself; one that
// shows none is looked into, for a setting of its own may hide its
// submodules' changes. Fails, saying why, when git cannot tell.
Result<std::vector<std::string>> uncommitted_changes(const std::string& folder);

}  // namespace pelk
