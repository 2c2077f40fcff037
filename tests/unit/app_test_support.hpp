// Shared pieces of the application-shell tests: a temporary HOME with helpers
// to lay out folders and files, and a clock for the release watcher that only
// moves when the watcher sleeps.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/set_project.hpp"
#include "app/setup.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"
#include "state/release_clock.hpp"
#include "support/temp_dir.hpp"

namespace pelk::testing_support {

namespace fs = std::filesystem;

// A fresh HOME (and no XDG overrides) for each test; restored afterwards.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_.emplace("app");
    home_ = tmp_->path();
    env_.clear();
    env_.push_back(std::make_unique<ScopedEnv>("HOME", home_.string()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", std::nullopt));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", std::nullopt));
  }
  void TearDown() override {
    env_.clear();
    tmp_.reset();
  }
  // Creates a folder under HOME (path relative to it) and returns its path.
  std::string dir(const std::string& rel) {
    fs::create_directories(home_ / rel);
    return (home_ / rel).string();
  }
  std::string file(const std::string& rel, const std::string& text) {
    fs::create_directories((home_ / rel).parent_path());
    std::ofstream(home_ / rel, std::ios::binary) << text;
    return (home_ / rel).string();
  }
  std::string home() const { return home_.string(); }

  fs::path home_;

 private:
  std::optional<TempDir> tmp_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// A temporary HOME and an app that has been through setup.
class SetUpApp : public TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    app_ = shell::headless::make_app();
    ASSERT_TRUE(setup_app(*app_).ok());
    state_ = shell::app_state(*app_);
  }
  // The projects' queue and the saves of the preferences work off the test's
  // thread: they are done before HOME goes.
  void TearDown() override {
    if (state_) {
      state_->projects.drain();
      finish_prefs_saves(*state_, std::chrono::seconds(30));
    }
    TempHome::TearDown();
  }
  // The recent projects, set as a save may be reading them.
  void set_recents(std::vector<std::string> recents) {
    with_prefs(*state_, [&](Prefs& p) { p.recents = std::move(recents); });
  }
  std::shared_ptr<shell::App> app_;
  std::shared_ptr<AppState> state_;
};

// Time stands still except when the watcher sleeps. `on_sleep` runs after each
// sleep with the number of sleeps so far (it may release a key or move time);
// while `hold()` is in force, sleeping blocks until `release()`.
class FakeClock {
 public:
  ReleaseClock clock() {
    return ReleaseClock{[this] {
                          std::lock_guard g(m_);
                          return now_;
                        },
                        [this](std::chrono::milliseconds d) {
                          std::function<void(int)> hook;
                          int n;
                          {
                            std::unique_lock l(m_);
                            cv_.wait(l, [this] { return !held_; });
                            now_ += d;
                            n = ++sleeps_;
                            hook = on_sleep;
                          }
                          if (hook) hook(n);
                        }};
  }
  void advance(std::chrono::milliseconds d) {
    std::lock_guard g(m_);
    now_ += d;
  }
  void hold() {
    std::lock_guard g(m_);
    held_ = true;
  }
  void release() {
    {
      std::lock_guard g(m_);
      held_ = false;
    }
    cv_.notify_all();
  }
  int sleeps() {
    std::lock_guard g(m_);
    return sleeps_;
  }
  std::function<void(int)> on_sleep;  // set before the watcher starts

 private:
  std::mutex m_;
  std::condition_variable cv_;
  os::Instant now_ = os::Instant{} + std::chrono::hours(1);
  bool held_ = false;
  int sleeps_ = 0;
};

// A child process that sleeps for 100 s, standing in for a job's process.
inline Result<os::Child> spawn_sleeper() {
  os::SpawnOptions o;
  o.program = "/bin/sleep";
  o.args = {"100"};
  o.stdout_mode = os::Stdio::Null;
  o.stderr_mode = os::Stdio::Null;
  return os::spawn_process(o);
}

// Waits until no release watcher of the app's state runs any more.
inline void wait_for_watchers(AppState& state) {
  for (int i = 0; i < 5000 && state.release_watchers.load() != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(state.release_watchers.load(), 0) << "a release watcher never ended";
}

}  // namespace pelk::testing_support
