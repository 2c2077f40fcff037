// The commands' worker: one joinable thread over a queue of work.
#include "state/work_queue.hpp"

namespace pelk {

namespace {

constexpr std::size_t kWorkerStack = 1 << 20;

}  // namespace

bool WorkQueue::post(std::function<void()> work) {
  std::unique_lock l(m_);
  if (stopped_) {
    l.unlock();
    return false;  // `work` goes with this frame, after the lock
  }
  if (!thread_.joinable()) {
    auto t = os::start_thread("pelk-work", kWorkerStack, [this] { run(); });
    if (!t) return false;
    thread_ = std::move(*t);
  }
  work_.push_back(std::move(work));
  cv_.notify_all();
  return true;
}

void WorkQueue::run() {
  std::unique_lock l(m_);
  worker_id_ = std::this_thread::get_id();
  for (;;) {
    cv_.wait(l, [&] { return stopped_ || !work_.empty(); });
    if (work_.empty()) break;  // stopped
    std::function<void()> next = std::move(work_.front());
    work_.pop_front();
    running_ = true;
    l.unlock();
    next();
    next = nullptr;  // whatever it held goes before the next work runs
    l.lock();
    running_ = false;
    cv_.notify_all();
  }
}

void WorkQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard g(m_);
    stopped_ = true;
    dropped.swap(work_);
    cv_.notify_all();
  }
  // Their replies answer that they were dropped.
}

void WorkQueue::stop() {
  close();
  os::Thread thread;
  {
    std::lock_guard g(m_);
    thread = std::move(thread_);
  }
  thread.join();
}

bool WorkQueue::stop_until(os::Instant until) {
  close();
  os::Thread thread;
  {
    std::unique_lock l(m_);
    if (!cv_.wait_until(l, until, [&] { return !running_; })) return false;
    // Stopped and idle: the thread ends as soon as it looks.
    thread = std::move(thread_);
  }
  thread.join();
  return true;
}

void WorkQueue::drain() {
  std::unique_lock l(m_);
  cv_.wait(l, [&] { return work_.empty() && !running_; });
}

bool WorkQueue::on_worker() const {
  std::lock_guard g(m_);
  return worker_id_ == std::this_thread::get_id();
}

}  // namespace pelk
