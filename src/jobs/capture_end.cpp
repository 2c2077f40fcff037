// The capture end of a background job: the stop and the exit that together
// end its readers, and the table entry that lets a stop reach them.
#include "jobs/capture_end.hpp"

#include <utility>

namespace pelk {

CaptureEnd::CaptureEnd() {
  if (Result<os::Wake> made = os::Wake::make()) wake_ = std::move(*made);
}

void CaptureEnd::ask_stop() noexcept {
  std::lock_guard g(lock_);
  stop_ = true;
  end_if_due_locked();
}

void CaptureEnd::process_exited() noexcept {
  std::lock_guard g(lock_);
  exited_ = true;
  end_if_due_locked();
}

void CaptureEnd::end_if_due_locked() noexcept {
  if (!stop_ || !exited_ || ending_.load()) return;
  // The flag first: a reader that wakes finds it set.
  ending_.store(true);
  wake_.raise();
}

std::shared_ptr<CaptureEnd> capture_end_locked(JobTable& table, const Uuid& id) {
  std::shared_ptr<CaptureEnd>& end = table.capture_ends[id];
  if (!end) end = std::make_shared<CaptureEnd>();
  return end;
}

}  // namespace pelk
