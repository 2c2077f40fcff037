// The clock the release watcher reads and the way it sleeps, replaceable so
// that its waits and its 30 s cap can be driven without real time passing.
#pragma once

#include <chrono>
#include <functional>

#include "os/os.hpp"

namespace pelk {

struct ReleaseClock {
  std::function<os::Instant()> now;                      // empty: os::monotonic_now
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

}  // namespace pelk
