#include "jobs/kill_jobs.hpp"

#include <climits>
#include <optional>
#include <utility>
#include <vector>

#include "os/os.hpp"

namespace pelk {

namespace {

// kill(-0) would hit our own group and kill(-1) every process we may signal.
bool signallable(std::uint32_t pid) { return pid >= 2 && pid <= static_cast<std::uint32_t>(INT_MAX); }

// Signals the tree outside the lock, then lets the job's waiter reap again.
void signal_marked(JobRegistry& registry, const Uuid& id, std::uint32_t pid) {
  if (signallable(pid)) os::kill_process_tree(static_cast<int>(pid), registry.marker(id));  // never our own pid
  registry.end_signalling(id);
}

}  // namespace

void kill_job_tree(JobRegistry& registry, const Uuid& id, std::uint32_t pid) {
  if (!signallable(pid)) return;
  bool marked = registry.with_jobs([&](JobTable& t) {
    auto it = t.running.find(id);
    if (it == t.running.end() || it->second != pid) return false;
    ++t.signalling[id];
    return true;
  });
  if (marked) signal_marked(registry, id, pid);
}

void stop_job(JobRegistry& registry, const Uuid& id) {
  std::optional<std::uint32_t> pid = registry.with_jobs([&](JobTable& t) -> std::optional<std::uint32_t> {
    if (auto it = t.running.find(id); it != t.running.end()) {
      ++t.signalling[id];
      return it->second;
    }
    const Job* job = t.find(id);
    if (job && job->status == JobStatus::Running && !job->ended) t.stop_asked.insert(id);
    return std::nullopt;
  });
  if (pid) signal_marked(registry, id, *pid);
}

void kill_all_jobs(JobRegistry& registry) {
  // A process starting after this point is ended as it is recorded.
  std::vector<std::pair<Uuid, std::uint32_t>> running = registry.with_jobs([](JobTable& t) {
    t.closing = true;
    return std::vector<std::pair<Uuid, std::uint32_t>>(t.running.begin(), t.running.end());
  });
  // Each running job's family, its detached descendants included; what a
  // finished job left running is the user's.
  for (const auto& [id, pid] : running) kill_job_tree(registry, id, pid);
}

}  // namespace pelk
