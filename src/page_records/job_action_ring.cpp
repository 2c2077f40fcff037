/*
 * Builds a job's action ring in two steps. job_action_facts copies the few fields the ring looks
 * at, either from a job in hand or under the registry lock through find_job_action_facts.
 * job_action_slices then turns those facts into recipes whose run is "<verb>:<hyphenated id>".
 */
#include "page_records/job_action_ring.hpp"

#include <mutex>

#include "config/default_wheels.hpp"
#include "jobs/race.hpp"

namespace pelk {

JobActionFacts job_action_facts(const Job& job) {
  JobActionFacts f;
  f.id = job.id;
  f.status = job.status;
  f.settled = job.settled;
  f.has_worktree = job.worktree.has_value();
  f.has_base = job.base.has_value();
  f.has_log_or_output = job.log.has_value() || !job.output.empty();
  // Bytes, not words: "claude-x …" counts, "Claude" and "/usr/bin/claude" do not.
  f.claude_command = job.agent_spec.command.compare(0, 6, "claude") == 0;
  f.race = job.race;
  return f;
}

std::optional<JobActionFacts> find_job_action_facts(JobRegistry& registry, const Uuid& id) {
  // The lock is held only while the facts are copied; the ring is built after with_jobs returns,
  // because job_action_slices may call race_is_over, which takes the lock again.
  return registry.with_jobs([&](JobTable& t) -> std::optional<JobActionFacts> {
    const Job* j = t.find(id);
    if (!j) return std::nullopt;
    return job_action_facts(*j);
  });
}

std::vector<Recipe> job_action_slices(const JobActionFacts& job, JobRegistry& registry) {
  const std::string id = hyphenated(job.id);
  std::vector<Recipe> out;
  auto add = [&](const char* name, const char* icon, const char* verb) {
    out.push_back(make_recipe(name, icon, "pelk", std::string(verb) + ":" + id));
  };
  if (!job.settled && (job.has_worktree || job.has_base)) {
    add("view diff", "plus.forwardslash.minus", "diff");
    // Offered whatever else uses the worktree: the merge or yeet itself says
    // why it cannot go now, and withdraws a step that only waits for a yes.
    if (job.has_worktree && job.status != JobStatus::Running) {
      // race_is_over is asked only when the job belongs to a race, so jobs outside a race never
      // take the lock here; a racer whose race is over is offered "pick this one" instead of
      // "merge it".
      bool picked = job.race && race_is_over(registry, *job.race);
      add(picked ? "pick this one" : "merge it", "arrow.triangle.merge", "merge");
      add("yeet it", "trash", "yeet");
    }
  }
  if (job.has_log_or_output) add("open log", "text.alignleft", "log");
  // Exactly one of stop or run again is offered, and outputs is always last, so the ring is never
  // empty.
  if (job.status == JobStatus::Running)
    add("stop", "stop.circle", "stop");
  else
    add("run again", "arrow.clockwise", "again");
  if (job.claude_command && job.status != JobStatus::InTerminal) add("continue in terminal", "terminal", "resume");
  add("outputs", "folder", "outputs");
  return out;
}

std::vector<Recipe> job_action_slices(const Job& job, JobRegistry& registry) {
  return job_action_slices(job_action_facts(job), registry);
}

}  // namespace pelk
