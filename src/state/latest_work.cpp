// The newest-work thread: one slot, one thread started with the first work.
#include "state/latest_work.hpp"

#include <utility>

#include "os/log.hpp"

namespace pelk {

namespace {

constexpr std::size_t kStack = 256 * 1024;

}  // namespace

LatestWork::~LatestWork() {
  // The thread is moved out under the lock and joined after releasing it, because run() must
  // retake m_ to finish its last work.
  os::Thread thread;
  {
    std::lock_guard g(m_);
    stopping_ = true;
    thread = std::move(thread_);
    cv_.notify_all();
  }
  thread.join();
}

bool LatestWork::post(std::function<void()> work) {
  std::function<void()> replaced;  // destroyed after the lock
  std::lock_guard g(m_);
  if (!thread_.joinable()) {
    // Started with the first work only; it reaches the members through this, which the
    // destructor's join keeps alive.
    auto t = os::start_thread("pelk-save", kStack, [this] { run(); });
    if (!t) {
      os::log_error("latest work", "starting its thread", t.failure());
      return false;
    }
    thread_ = std::move(*t);
  }
  // Work that has not started is dropped here in favour of the new work.
  replaced = std::exchange(next_, std::move(work));
  cv_.notify_all();
  return true;
}

void LatestWork::run() {
  std::unique_lock l(m_);
  for (;;) {
    cv_.wait(l, [&] { return stopping_ || next_; });
    // When stopping, any pending work still runs first; the loop ends only once the slot is empty.
    if (!next_) return;  // stopping, nothing left
    std::function<void()> work = std::exchange(next_, nullptr);
    running_ = true;
    l.unlock();
    try {
      work();
    } catch (...) {
      os::caught_exception("latest work");
    }
    // The finished work is destroyed before the lock is retaken, so its captures are freed without
    // m_ held.
    work = nullptr;
    l.lock();
    running_ = false;
    cv_.notify_all();
  }
}

bool LatestWork::flush(std::chrono::milliseconds within) {
  std::unique_lock l(m_);
  // Returns true at once when nothing waits or runs.
  return cv_.wait_for(l, within, [&] { return !next_ && !running_; });
}

}  // namespace pelk
