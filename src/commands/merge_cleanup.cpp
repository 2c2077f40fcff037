// The end of a merge: the race is decided, so the other racers are ended and
// their worktrees go, but for those that must stay (a terminal's work in
// them, a `.git` that names another repository, an end not yet recorded
// whole); then the merged job's own worktree goes, the jobs are settled and
// the steps that waited for a yes in a worktree that went are withdrawn.
// Every worktree left on disk is named for the user.
#include <fmt/format.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "commands/worktree_actions.hpp"
#include "jobs/follow_up.hpp"
#include "jobs/job_events.hpp"
#include "jobs/kill_jobs.hpp"

namespace pelk {

namespace {

struct Racer {
  Uuid id;
  std::string title;
  Worktree tree;
};

// The race's other unsettled racers with a worktree, in the order of the list.
std::vector<Racer> other_racers(JobRegistry& registry, const Job& job) {
  if (!job.race) return {};
  return registry.with_jobs([&](JobTable& t) {
    std::vector<Racer> out;
    for (const Job& j : t.jobs)
      if (j.id != job.id && j.race == job.race && !j.settled && j.worktree)
        out.push_back(Racer{j.id, j.title, *j.worktree});
    return out;
  });
}

}  // namespace

std::vector<std::string> clear_after_merge(shell::App& app, JobRegistry& registry, const Job& job) {
  const Worktree& wt = *job.worktree;
  std::vector<std::string> loose_ends;
  std::vector<Racer> going;
  std::set<std::string> kept;  // worktree folders
  for (Racer& r : other_racers(registry, job)) {
    if (std::optional<std::string> held = worktree_held(registry, r.id, false)) {
      loose_ends.push_back(fmt::format("kept {}: {}.", to_lower(r.title), *held));
      kept.insert(r.tree.path);
    } else {
      going.push_back(std::move(r));
    }
  }
  // No process or git work happens under the registry lock.
  for (const Racer& r : going) stop_job(registry, r.id);
  Status removed = remove_worktree_and_branch(wt);
  if (!removed) loose_ends.push_back(fmt::format("its worktree is still at {} ({}).", wt.path, removed.error()));
  for (const Racer& r : going)
    if (Status removed = remove_worktree_and_branch(r.tree); !removed)
      loose_ends.push_back(
          fmt::format("{}'s worktree is still at {} ({}).", to_lower(r.title), r.tree.path, removed.error()));

  std::vector<PendingStep> withdrawn = registry.with_jobs([&](JobTable& t) {
    for (Job& j : t.jobs) {
      if (j.worktree && kept.count(j.worktree->path)) continue;
      bool gone = j.worktree && j.worktree->path == wt.path;
      for (const Racer& r : going) gone = gone || (j.worktree && j.worktree->path == r.tree.path);
      if (j.id == job.id) {
        j.settled = true;
        j.merged = true;
      } else if (gone || (job.race && j.race == job.race && !j.settled)) {
        j.settled = true;
      }
    }
    return withdraw_settled_steps_locked(t);
  });
  // The steps withdrawn are those of jobs in the merged worktree: a racer
  // has none.
  announce_withdrawn_steps(app, withdrawn, job.title, "merged", removed.ok());
  emit_jobs(app, registry);
  return loose_ends;
}

}  // namespace pelk
