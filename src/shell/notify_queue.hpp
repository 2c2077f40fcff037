// The order and the thread in which desktop notifications go out: a worker
// thread that owns the notification service and delivers one notification
// after another, in the order they were posted, so a service that does not
// answer never holds up the thread that posts (the UI thread).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace pelk::shell {

class NotifyQueue {
 public:
  using Start = std::function<void()>;
  using Send = std::function<void(const std::string& title, const std::string& body)>;

  // `start` runs once on the worker before its first delivery; `send`
  // delivers one notification and may block. At most `max_waiting`
  // notifications wait; later ones are dropped until the worker catches up.
  NotifyQueue(Start start, Send send, std::size_t max_waiting = 64);
  // Lets the current delivery end, drops the waiting ones and joins.
  ~NotifyQueue();
  NotifyQueue(const NotifyQueue&) = delete;
  NotifyQueue& operator=(const NotifyQueue&) = delete;

  // Never waits for a delivery.
  void post(std::string title, std::string body);

 private:
  void run();

  Start start_;
  Send send_;
  std::size_t max_waiting_;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<std::string, std::string>> waiting_;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the rest is ready
};

}  // namespace pelk::shell
