#include "jobs/race.hpp"

#include <mutex>

namespace pelk {

bool race_is_over(JobRegistry& registry, const Uuid& race) {
  return registry.with_jobs([&](const JobTable& t) {
    for (const Job& job : t.jobs)
      if (job.race == race && job.status == JobStatus::Running) return false;
    return true;
  });
}

bool claim_race_end(JobRegistry& registry, const Uuid& race) {
  return registry.with_jobs([&](JobTable& t) {
    for (const Job& job : t.jobs)
      if (job.race == race && (job.status == JobStatus::Running || job.finishing)) return false;
    return t.announced_races.insert(race).second;
  });
}

}  // namespace pelk
