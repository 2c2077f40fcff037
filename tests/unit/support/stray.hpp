// Test helpers for processes that a script leaves behind on purpose (a hook's
// `setsid sleep 900 &` that keeps a pipe open): the script adds each one's pid
// to a file, and the test ends them whatever happened, so none is left running.
#pragma once

#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelk::testing_support {

// The shell words that start a stray in the background and add its pid to
// `pid_file`; it holds the script's standard output and error.
inline std::string stray_words(const std::string& pid_file) {
  return "setsid sleep 900 & echo $! >> '" + pid_file + "'";
}

class Stray {
 public:
  explicit Stray(std::string pid_file) : pid_file_(std::move(pid_file)) {}
  ~Stray() { end(); }
  Stray(const Stray&) = delete;
  Stray& operator=(const Stray&) = delete;

  // Their pids, as the scripts have written them so far.
  std::vector<int> pids() const {
    std::vector<int> out;
    std::ifstream in(pid_file_);
    for (int pid = 0; in >> pid;)
      if (pid > 1) out.push_back(pid);
    return out;
  }
  // At least one was started, and all still run.
  bool running() const {
    auto all = pids();
    for (int p : all)
      if (::kill(p, 0) != 0) return false;
    return !all.empty();
  }
  void end() const {
    for (int p : pids()) ::kill(p, SIGKILL);
  }

 private:
  std::string pid_file_;
};

// Runs `f` on a thread of its own and waits up to `limit` for it. When it has
// not returned by then, the stray is ended (which lets a call that waits on
// its pipe return) before its result is taken; `in_time` says which it was.
template <class F>
auto within(std::chrono::milliseconds limit, const Stray& stray, bool& in_time, F f) {
  auto running = std::async(std::launch::async, std::move(f));
  in_time = running.wait_for(limit) == std::future_status::ready;
  if (!in_time) stray.end();
  return running.get();
}

}  // namespace pelk::testing_support
