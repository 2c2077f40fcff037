/*
 * Copies the matching job out under the registry's lock: the first match wins, and it returns none
 * when absent.
 */
#include "views/find_job.hpp"

#include <mutex>

namespace pelk {

std::optional<Job> find_job(JobRegistry& registry, const Uuid& id) {
  std::lock_guard g(registry.lock);
  for (const Job& j : registry.jobs)
    if (j.id == id) return j;
  return std::nullopt;
}

}  // namespace pelk
