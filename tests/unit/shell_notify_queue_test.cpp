// The notification worker: posting never waits for a delivery, deliveries
// keep their order and run on the worker, and a stuck service bounds the
// waiting ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/notify_queue.hpp"

namespace pelk::shell {
namespace {

// A notification service that hangs until released.
struct StuckService {
  std::mutex m;
  std::condition_variable cv;
  bool released = false;
  std::vector<std::string> delivered;
  std::vector<std::thread::id> threads;
  int starts = 0;

  void send(const std::string& title, const std::string& body) {
    std::unique_lock lock(m);
    cv.wait(lock, [this] { return released; });
    delivered.push_back(title + "|" + body);
    threads.push_back(std::this_thread::get_id());
    cv.notify_all();
  }
  void release() {
    std::lock_guard g(m);
    released = true;
    cv.notify_all();
  }
  void wait_for(const std::string& entry) {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return std::find(delivered.begin(), delivered.end(), entry) != delivered.end(); });
  }
};

TEST(ShellNotifyQueue, PostsWithoutWaitingAndDeliversInOrderOnTheWorker) {
  StuckService service;
  {
    NotifyQueue queue(
        [&] {
          std::lock_guard g(service.m);
          ++service.starts;
        },
        [&](const std::string& t, const std::string& b) { service.send(t, b); }, 3);
    // The service hangs: every post still returns at once (or this test would).
    for (const char* t : {"a", "b", "c", "d", "e"}) queue.post(t, "body");
    service.release();
    // "c" always got a place; once it is out, at most "d" still waits.
    service.wait_for("c|body");
    queue.post("f", "last");
    service.wait_for("f|last");
  }
  ASSERT_GE(service.delivered.size(), 4u);
  EXPECT_EQ(service.delivered.front(), "a|body");
  EXPECT_EQ(service.delivered.back(), "f|last");
  // Three wait at most, and the worker may have taken "a" already.
  EXPECT_LE(service.delivered.size(), 5u) << "waiting ones beyond the cap are dropped";
  for (std::size_t i = 1; i + 1 < service.delivered.size(); ++i)
    EXPECT_LT(service.delivered[i - 1], service.delivered[i]) << "posting order is kept";
  EXPECT_EQ(service.starts, 1);
  for (auto id : service.threads) EXPECT_NE(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace pelk::shell
