#include "jobs/kill_jobs.hpp"

#include <climits>
#include <mutex>
#include <utility>
#include <vector>

#include "os/os.hpp"

namespace pelk {

void kill_job_tree(JobRegistry& registry, const Uuid& id, std::uint32_t pid) {
  // kill(-0) would hit our own group and kill(-1) every process we may signal.
  if (pid < 2 || pid > static_cast<std::uint32_t>(INT_MAX)) return;
  std::lock_guard g(registry.lock);
  auto it = registry.running.find(id);
  if (it == registry.running.end() || it->second != pid) return;
  // Signals do not block; only the walk of /proc happens under the lock.
  os::kill_process_tree(static_cast<int>(pid));  // never our own pid
}

void kill_all_jobs(JobRegistry& registry) {
  std::vector<std::pair<Uuid, std::uint32_t>> running;
  {
    std::lock_guard g(registry.lock);
    running.assign(registry.running.begin(), registry.running.end());
  }
  for (const auto& [id, pid] : running) kill_job_tree(registry, id, pid);
}

}  // namespace pelk
