/*
 * Scans the registry's jobs under its lock and returns a copy of the first matching id.
 */
#include "commands/find_job.hpp"

#include <mutex>

namespace pelk {

std::optional<Job> find_job(JobRegistry& registry, const Uuid& id) {
  std::lock_guard g(registry.lock);
  for (const Job& job : registry.jobs)
    if (job.id == id) return job;
  return std::nullopt;
}

}  // namespace pelk
