// A job's action ring: the program's own actions on one job (its diff, merge
// or yeet of its worktree, its log, stop or run again, continuing the agent's
// conversation in a terminal, its output folder), chosen from the job's state
// now. Every slice has the agent `pelk` and the run "<verb>:<hyphenated id>".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "config/recipe.hpp"
#include "jobs/job.hpp"

namespace pelk {

// What the ring looks at in a job; small enough to copy under the registry
// lock (no output, no prompt).
struct JobActionFacts {
  Uuid id;
  JobStatus status = JobStatus::Running;
  bool settled = false;
  bool has_worktree = false;
  bool has_base = false;
  bool has_log_or_output = false;
  bool claude_command = false;  // the agent's command line begins with "claude"
  std::optional<Uuid> race;
};

JobActionFacts job_action_facts(const Job& job);

// The facts of the listed job with that id, copied under the registry lock;
// none when no job has it. Never call with the registry lock held.
std::optional<JobActionFacts> find_job_action_facts(JobRegistry& registry, const Uuid& id);

// The action recipes, in ring order. `race_is_over` (which takes the registry
// lock) is asked only for a finished racer whose worktree waits.
std::vector<Recipe> job_action_slices(const JobActionFacts& job, JobRegistry& registry);
std::vector<Recipe> job_action_slices(const Job& job, JobRegistry& registry);

}  // namespace pelk
