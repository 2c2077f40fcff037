// Taking a job's worktree into the checkout as a squash merge: the changes end
// up staged and uncommitted, and the worktree and its branch are thrown away.
#include <vector>

#include "base/text.hpp"
#include "views/find_job.hpp"
#include "commands/worktree_actions.hpp"
#include "jobs/git.hpp"
#include "jobs/job_events.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// Whether the index of the checkout holds unmerged entries. A git that
// cannot tell counts as none, so nothing is reset on a guess.
bool has_unmerged_entries(const std::string& repo) {
  GitResult r = run_git({"ls-files", "-u"}, repo);
  return r.ok && !r.text.empty();
}

// Commits what the job left behind. Fails when some of it stays uncommitted:
// removing the worktree would lose it. A folder that is gone holds nothing to
// lose; its branch is merged as it stands.
Status commit_leftovers(const Job& job) {
  const Worktree& wt = *job.worktree;
  if (!os::is_dir(wt.path)) return {};
  WorktreeCommit done = commit_worktree(wt, "pelk: " + job.title);
  if (done.failure) return fail(kUncommittedWork);
  GitResult status = run_git({"status", "--porcelain"}, wt.path);
  if (!status.ok || !status.text.empty()) return fail(kUncommittedWork);
  return {};
}

MergeOutcome failed(std::string text) { return MergeOutcome{MergeOutcome::Kind::Failed, std::move(text)}; }

}  // namespace

MergeOutcome merge_job(shell::App& app, JobRegistry& registry, const Uuid& id) {
  std::optional<Job> job = find_job(registry, id);
  if (!job || !job->worktree || job->settled) return MergeOutcome{};
  const Worktree& wt = *job->worktree;

  if (Status committed = commit_leftovers(*job); !committed) return failed(committed.error());

  // A merge or rebase of the user's own that is in the middle of its
  // conflicts is never touched: git refuses the squash then, and neither the
  // abort (which would end the user's merge) nor the reset may follow.
  bool unmerged_before = has_unmerged_entries(wt.repo);
  bool merging_before = run_git({"rev-parse", "-q", "--verify", "MERGE_HEAD"}, wt.repo).ok;
  GitResult merged = run_git({"merge", "--squash", "--", wt.branch}, wt.repo);
  if (!merged.ok) {
    if (!merging_before) (void)run_git({"merge", "--abort"}, wt.repo);
    // A squash merge writes no MERGE_HEAD, so the abort cannot undo it: put
    // back what the conflicted merge wrote. Only the merge's own entries are
    // unmerged here, and git starts a merge that can conflict only on an index
    // without staged changes, so this keeps every change of the user.
    if (!unmerged_before && has_unmerged_entries(wt.repo)) (void)run_git({"reset", "--merge"}, wt.repo);
    return failed(is_blank(merged.text) ? std::string(kMergeConflict) : merged.text);
  }

  remove_worktree_and_branch(wt);
  // The race is decided: the other racers' work goes, after the lock.
  std::vector<Worktree> losers = registry.with_jobs([&](JobTable& t) {
    std::vector<Worktree> out;
    for (Job& j : t.jobs) {
      if (j.id == id) {
        j.settled = true;
        j.merged = true;
      } else if (job->race && j.race == job->race && !j.settled) {
        if (j.worktree) out.push_back(*j.worktree);
        j.settled = true;
      }
    }
    return out;
  });
  for (const Worktree& loser : losers) remove_worktree_and_branch(loser);
  emit_jobs(app, registry);
  return MergeOutcome{MergeOutcome::Kind::Merged, {}};
}

}  // namespace pelk
