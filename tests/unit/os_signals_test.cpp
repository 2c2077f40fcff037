// The quit signals reach the program's reaction on the watch's own thread,
// one call per signal, and the watch ends cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "os/os.hpp"

namespace pelk::os {
namespace {

TEST(OsSignals, EachQuitSignalRunsTheReactionOffTheHandler) {
  std::mutex lock;
  std::vector<int> seen;
  std::vector<std::thread::id> threads;
  auto watch = watch_quit_signals([&](int sig) {
    std::lock_guard g(lock);
    seen.push_back(sig);
    threads.push_back(std::this_thread::get_id());
  });
  ASSERT_TRUE(watch) << watch.error();
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    ASSERT_EQ(::kill(::getpid(), sig), 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      {
        std::lock_guard g(lock);
        if (!seen.empty() && seen.back() == sig) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "signal " << sig << " never reached the reaction";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  watch->reset();  // joins the thread
  EXPECT_EQ(seen, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL) << "the default handling is back";
}

}  // namespace
}  // namespace pelk::os
