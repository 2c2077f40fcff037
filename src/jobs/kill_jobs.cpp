#include "jobs/kill_jobs.hpp"

#include <climits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "jobs/capture_end.hpp"
#include "os/os.hpp"

namespace pelk {

namespace {

// kill(-0) would hit our own group and kill(-1) every process we may signal.
bool signallable(std::uint32_t pid) { return pid >= 2 && pid <= static_cast<std::uint32_t>(INT_MAX); }

// Signals the tree outside the lock, then lets the job's waiter reap again.
// The job's capture is told first: once its process has exited, what still
// holds its pipes out of our reach (a process that left its family and its
// marker) no longer keeps it running.
void signal_marked(JobRegistry& registry, const Uuid& id, std::uint32_t pid, CaptureEnd& end) {
  end.ask_stop();
  if (signallable(pid)) os::kill_process_tree(static_cast<int>(pid), registry.marker(id));  // never our own pid
  registry.end_signalling(id);
}

}  // namespace

void kill_job_tree(JobRegistry& registry, const Uuid& id, std::uint32_t pid) {
  if (!signallable(pid)) return;
  std::shared_ptr<CaptureEnd> end = registry.with_jobs([&](JobTable& t) -> std::shared_ptr<CaptureEnd> {
    auto it = t.running.find(id);
    if (it == t.running.end() || it->second != pid) return nullptr;
    ++t.signalling[id];
    return capture_end_locked(t, id);
  });
  if (end) signal_marked(registry, id, pid, *end);
}

void stop_job(JobRegistry& registry, const Uuid& id) {
  std::optional<std::uint32_t> pid;
  std::shared_ptr<CaptureEnd> end = registry.with_jobs([&](JobTable& t) -> std::shared_ptr<CaptureEnd> {
    if (auto it = t.running.find(id); it != t.running.end()) {
      ++t.signalling[id];
      pid = it->second;
      return capture_end_locked(t, id);
    }
    const Job* job = t.find(id);
    if (!job || job->status != JobStatus::Running || job->ended) return nullptr;
    // Still starting: ended as its pid is recorded. Its capture learns of the
    // stop now, as nothing signals it later.
    t.stop_asked.insert(id);
    return capture_end_locked(t, id);
  });
  if (pid)
    signal_marked(registry, id, *pid, *end);
  else if (end)
    end->ask_stop();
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
