// When a background job's capture stops waiting for its pipes to end. A pipe
// ends once every process holding its write end has closed it, and a process
// that left the job's family and dropped its marker is out of reach of stop
// and quit: it could keep a stopped job running for as long as it lives. So
// once the job has been asked to end and its own process has exited, its
// readers take what the pipes hold at that moment and close them.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "base/uuid.hpp"
#include "jobs/job.hpp"
#include "os/os.hpp"

namespace pelk {

// How long the readers of an ending capture may go on reading what keeps
// coming before they close the pipes anyway.
inline constexpr auto kCaptureDrain = std::chrono::milliseconds(500);

// Shared by a job's two readers, its waiter and whoever stops it. Safe from
// any thread.
class CaptureEnd {
 public:
  // Makes its wake; without one (no descriptor left) the readers wait for
  // their pipes to end, as before there was a stop.
  CaptureEnd();

  // Stop or quit has asked the job to end.
  void ask_stop() noexcept;
  // The job's own process has exited.
  void process_exited() noexcept;

  // Both have happened: the readers read what is there and end.
  bool ending() const noexcept { return ending_.load(); }
  // Raised once `ending`; null when none could be made.
  const os::Wake* wake() const noexcept { return wake_.valid() ? &wake_ : nullptr; }

 private:
  void end_if_due_locked() noexcept;

  std::mutex lock_;
  bool stop_ = false;
  bool exited_ = false;
  std::atomic<bool> ending_{false};
  os::Wake wake_;
};

// The job's capture end, made on first use by whichever comes first: a
// reader, the waiter or a stop. Call it under the registry lock (inside
// with_jobs); finish_job drops it.
std::shared_ptr<CaptureEnd> capture_end_locked(JobTable& table, const Uuid& id);

}  // namespace pelk
