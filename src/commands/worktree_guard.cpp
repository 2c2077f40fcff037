// What keeps a job's worktree from being merged or thrown away, checked
// before any git touches it: another job still using it, the job's own end
// not yet recorded whole, a `.git` that names another repository, or a
// terminal opened in it with changes nobody committed.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/worktree_actions.hpp"
#include "jobs/uncommitted.hpp"
#include "jobs/worktree.hpp"
#include "jobs/worktree_check.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// Changes nobody committed in the worktree (its .pelk/out aside) or in a
// submodule checked out in it, or git cannot tell.
bool has_uncommitted_changes(const std::string& folder) {
  Result<std::vector<std::string>> left = uncommitted_changes(folder);
  return !left || !left->empty();
}

struct WorktreeFacts {
  std::optional<std::string> busy;
  std::optional<Worktree> worktree;
  bool terminal = false;  // a terminal was opened in it
};

}  // namespace

std::optional<std::string> worktree_held(JobRegistry& registry, const Uuid& id, bool count_itself) {
  WorktreeFacts facts = registry.with_jobs([&](JobTable& t) {
    WorktreeFacts f;
    const Job* job = t.find(id);
    if (!job || !job->worktree) return f;
    f.busy = worktree_busy_locked(t, id, count_itself);
    f.worktree = job->worktree;
    for (const Job& j : t.jobs)
      if (j.worktree && j.worktree->path == job->worktree->path &&
          (j.status == JobStatus::InTerminal || j.terminal_opened))
        f.terminal = true;
    return f;
  });
  if (facts.busy) return facts.busy;
  if (!facts.worktree) return std::nullopt;
  if (std::optional<std::string> foreign = foreign_git_dir(*facts.worktree))
    return *foreign + ", so nothing was touched";
  if (facts.terminal && os::is_dir(facts.worktree->path) && has_uncommitted_changes(facts.worktree->path))
    return std::string(kTerminalWork);
  return std::nullopt;
}

}  // namespace pelk
