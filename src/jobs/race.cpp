#include "jobs/race.hpp"

#include <mutex>

namespace pelk {

bool race_is_over(JobRegistry& registry, const Uuid& race) {
  std::lock_guard g(registry.lock);
  for (const Job& job : registry.jobs)
    if (job.race == race && job.status == JobStatus::Running) return false;
  return true;
}

}  // namespace pelk
