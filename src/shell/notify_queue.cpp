// The notification worker: one thread, a FIFO of title and body.
#include "shell/notify_queue.hpp"

namespace pelk::shell {

// worker_ is built last, so run starts only after every other member is set.
NotifyQueue::NotifyQueue(Start start, Send send, std::size_t max_waiting)
    : start_(std::move(start)), send_(std::move(send)), max_waiting_(max_waiting), worker_([this] { run(); }) {}

NotifyQueue::~NotifyQueue() {
  {
    std::lock_guard g(m_);
    stopping_ = true;
    // The worker wakes to stopping_ and returns without sending these; join still waits out a send
    // in progress.
    waiting_.clear();
  }
  cv_.notify_one();
  worker_.join();
}

void NotifyQueue::post(std::string title, std::string body) {
  {
    std::lock_guard g(m_);
    // With 64 waiting, a 65th notification is dropped rather than waited for.
    if (waiting_.size() >= max_waiting_) return;
    waiting_.emplace_back(std::move(title), std::move(body));
  }
  cv_.notify_one();
}

void NotifyQueue::run() {
  if (start_) start_();
  for (;;) {
    std::pair<std::string, std::string> next;
    {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // Checked before the queue, so shutdown ends the loop even with entries left.
      if (stopping_) return;
      next = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Sent outside the lock, so a blocking send never holds up post.
    if (send_) send_(next.first, next.second);
  }
}

}  // namespace pelk::shell
