#include "jobs/race.hpp"

#include <fmt/format.h>

#include <mutex>
#include <string>

#include "jobs/job_events.hpp"

namespace pelk {

bool race_is_over(JobRegistry& registry, const Uuid& race) {
  return registry.with_jobs([&](const JobTable& t) {
    for (const Job& job : t.jobs)
      if (job.race == race && job.status == JobStatus::Running) return false;
    return true;
  });
}

namespace {

// A race whose racers were all refused before they were listed (their agent
// missing, no worktree to be had) or all went to terminals has no racer that
// ended, and nothing to pick: it is never called.
bool claim_locked(JobTable& t, const Uuid& race) {
  if (t.starting_races.count(race) != 0) return false;
  bool ended = false;
  for (const Job& job : t.jobs) {
    if (job.race != race) continue;
    if (job.status == JobStatus::Running || job.finishing) return false;
    ended = ended || job.status == JobStatus::Succeeded || job.status == JobStatus::Failed;
  }
  return ended && t.announced_races.insert(race).second;
}

}  // namespace

bool claim_race_end(JobRegistry& registry, const Uuid& race) {
  return registry.with_jobs([&](JobTable& t) { return claim_locked(t, race); });
}

void begin_race_start(JobRegistry& registry, const Uuid& race) {
  registry.with_jobs([&](JobTable& t) { t.starting_races.insert(race); });
}

bool end_race_start(JobRegistry& registry, const Uuid& race) {
  return registry.with_jobs([&](JobTable& t) {
    t.starting_races.erase(race);
    return claim_locked(t, race);
  });
}

void announce_race_over(shell::App& app, const std::string& project_name) {
  notify_job_event(app, "the race is over 🏁", fmt::format("{} · pick a winner from the jobs ring", project_name));
}

}  // namespace pelk
