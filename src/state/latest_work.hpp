// A thread that runs only the newest of the work handed to it: work handed
// over while earlier work still waits replaces that work. Made for saves that
// read the values to write when they run (the preferences): the newest values
// are always written, none twice over, never on the thread that changed them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "os/os.hpp"

namespace pelk {

class LatestWork {
 public:
  LatestWork() = default;
  LatestWork(const LatestWork&) = delete;
  LatestWork& operator=(const LatestWork&) = delete;
  // The work that waits still runs; then the thread is joined.
  ~LatestWork();

  // Hands work over; it replaces any that has not started yet. False, and the
  // work is dropped, when no thread can be made.
  bool post(std::function<void()> work);

  // Waits until nothing waits and nothing runs, at most `within`; false when
  // that time ran out first.
  bool flush(std::chrono::milliseconds within);

 private:
  void run();

  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> next_;
  bool running_ = false;
  bool stopping_ = false;
  os::Thread thread_;
};

}  // namespace pelk
