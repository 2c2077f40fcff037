// The one worker of the commands: git, process starts and file work run here,
// off the UI thread, one at a time in the order they were posted, so the
// program's own git steps on a checkout never overlap and keep their order.
// The thread starts with the first work and is joined by `stop` (or when the
// queue goes); quitting gives the running work a bounded time (`stop_until`).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "os/os.hpp"

namespace pelk {

class WorkQueue {
 public:
  WorkQueue() = default;
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue() { stop(); }

  // Adds work at the end of the queue. False, and the work is dropped
  // (destroyed on this thread), once the queue is stopped or when no thread
  // can be made.
  bool post(std::function<void()> work);

  // Refuses new work and drops what still waits (destroyed on this thread,
  // after the lock); the running work goes on. Never waits.
  void close();

  // close(), then lets the running work end and joins the thread. Never call
  // it from the work itself.
  void stop();

  // stop() that waits for the running work only until `until`: true once the
  // thread is joined, false when the work still runs (the thread is left to
  // it and joined by a later stop).
  bool stop_until(os::Instant until);

  // Waits until every work posted before the call has run.
  void drain();

  // True on the worker's own thread.
  bool on_worker() const;

 private:
  void run();

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> work_;
  bool running_ = false;  // a work is being run
  bool stopped_ = false;
  std::thread::id worker_id_;  // none before the thread starts
  os::Thread thread_;
};

}  // namespace pelk
