// The coalesced event deliveries against a model of the UI thread: one FIFO
// queue of posted tasks plus the tasks waiting for the next frame.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "shell/latest_delivery.hpp"

namespace pelk::shell {
namespace {

struct FakeLoop {
  std::mutex lock;
  std::deque<LatestDelivery::Task> queue, next_frame;
  std::vector<std::string> delivered;
  LatestDelivery events{[this](LatestDelivery::Task t) { post(queue, std::move(t)); },
                        [this](LatestDelivery::Task t) { post(next_frame, std::move(t)); },
                        [this](const std::string& name, const std::string& p) { delivered.push_back(name + ":" + p); }};

  void post(std::deque<LatestDelivery::Task>& q, LatestDelivery::Task t) {
    std::lock_guard g(lock);
    q.push_back(std::move(t));
  }
  std::size_t waiting() {
    std::lock_guard g(lock);
    return queue.size() + next_frame.size();
  }
  // One iteration: a frame passes, then every queued task runs.
  void iterate() {
    {
      std::lock_guard g(lock);
      for (auto& t : next_frame) queue.push_back(std::move(t));
      next_frame.clear();
    }
    for (;;) {
      LatestDelivery::Task t;
      {
        std::lock_guard g(lock);
        if (queue.empty()) return;
        t = std::move(queue.front());
        queue.pop_front();
      }
      t();
    }
  }
};

TEST(ShellLatestDelivery, KeepsTheOrderOfOtherEventsAndOnlyTheNewestPayload) {
  // A word per step: jN offers payload N of `jobs`, kN of `k`, -N a `jobs`
  // maker that sends nothing, anything else is another event, "|" lets the UI
  // thread run.
  struct Case {
    const char* steps;
    const char* delivered;
  };
  for (const Case& c :
       {Case{"j1 j2 j3", "jobs:j3"}, Case{"j1 | j2 | j3", "jobs:j1 jobs:j2 jobs:j3"},
        Case{"j1 E j2", "jobs:j1 E jobs:j2"}, Case{"E F", "E F"},
        Case{"j1 j2 E j3 j4 F j5", "jobs:j2 E jobs:j4 F jobs:j5"}, Case{"j1 E | j2 j3 | F", "jobs:j1 E jobs:j3 F"},
        Case{"j1 k1 j2 k2", "jobs:j2 k:k2"}, Case{"k1 j1 E k2", "k:k1 jobs:j1 E k:k2"}, Case{"j1 -1 E j2 -2", "E"},
        Case{"-1 | j2", "jobs:j2"}}) {
    FakeLoop loop;
    std::istringstream in(c.steps);
    for (std::string w; in >> w;) {
      if (w == "|")
        loop.iterate();
      else if (w[0] == 'j')
        loop.events.offer("jobs", [w] { return w; });
      else if (w[0] == 'k')
        loop.events.offer("k", [w] { return w; });
      else if (w[0] == '-')
        loop.events.offer("jobs", [] { return std::nullopt; });
      else
        loop.events.post_other([&loop, w] { loop.delivered.push_back(w); });
    }
    loop.iterate();
    std::string got;
    for (const auto& d : loop.delivered) got += (got.empty() ? "" : " ") + d;
    EXPECT_EQ(got, c.delivered) << c.steps;
    EXPECT_EQ(loop.waiting(), 0u) << c.steps;
  }
}

TEST(ShellLatestDelivery, AFloodFromAnotherThreadKeepsOneTaskQueued) {
  FakeLoop loop;
  constexpr int kEvents = 10000;
  std::atomic<bool> done{false};
  std::atomic<int> made{0};
  std::thread reader([&] {
    for (int i = 1; i <= kEvents; ++i)
      loop.events.offer("jobs", [i, &made] {
        ++made;
        return std::optional(std::to_string(i));
      });
    done = true;
  });
  std::size_t most = 0;
  while (!done) {
    most = std::max(most, loop.waiting());
    loop.iterate();
  }
  reader.join();
  most = std::max(most, loop.waiting());
  loop.iterate();
  EXPECT_LE(most, 1u);
  ASSERT_FALSE(loop.delivered.empty());
  EXPECT_EQ(loop.delivered.back(), "jobs:" + std::to_string(kEvents));
  // Only the payloads that went out were made.
  EXPECT_EQ(made, static_cast<int>(loop.delivered.size()));
}

}  // namespace
}  // namespace pelk::shell
