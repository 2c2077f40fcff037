// A capture with bounds: the output kept, what ends the process and its
// descendants, and a process that ends within them left alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "os/os.hpp"
#include "support/sh_spawn.hpp"
#include "support/temp_dir.hpp"

namespace pelk::os {
namespace {

using testing_support::sh;

// Whether a process runs (a zombie waiting for its parent does not).
bool running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(OsBoundedCapture, KeepsWhatFitsAndEndsTheRest) {
  using std::chrono::milliseconds;
  struct Case {
    std::string name, script;
    std::size_t max_out, max_err;
    std::optional<milliseconds> within;  // the deadline, from the start
    std::string out, err;
    bool cut, timed_out;
  };
  const Case cases[] = {
      {"within its bounds", "printf ab; printf cd >&2", 2, 2, milliseconds(60'000), "ab", "cd", false, false},
      {"an endless output is cut at its size", "yes | tr -d '\\n'", 100'000, 10, std::nullopt,
       std::string(100'000, 'y'), "", true, false},
      {"so is standard error", "yes >&2", 10, 6, std::nullopt, "", "y\ny\ny\n", true, false},
      {"a process that outlives its deadline is ended", "printf start; exec sleep 600", 10, 10, milliseconds(1500),
       "start", "", false, true},
  };
  for (const Case& c : cases) {
    CaptureBounds bounds{c.max_out, c.max_err, std::nullopt};
    if (c.within) bounds.deadline = monotonic_now() + *c.within;
    auto r = run_capture_bounded(sh(c.script), CaptureWatch{}, bounds);
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(r->output.out, c.out) << c.name;
    EXPECT_EQ(r->output.err, c.err) << c.name;
    EXPECT_EQ(r->cut, c.cut) << c.name;
    EXPECT_EQ(r->timed_out, c.timed_out) << c.name;
    if (!c.cut && !c.timed_out) {
      EXPECT_EQ(r->output.code, 0) << c.name;
    }
  }
}

// A program still waiting on its child at the deadline is ended with that
// child, which holds the pipe too. (A child left behind by a program that has
// exited holds nothing: the capture ends with the program.)
TEST(OsBoundedCapture, TheDeadlineEndsDescendantsHoldingThePipe) {
  testing_support::TempDir tmp{"bounded-capture"};
  const std::string pid_file = tmp.path() + "/pid";
  auto started = monotonic_now();
  auto r = run_capture_bounded(sh("sleep 600 & echo $! >" + pid_file + "; echo bye; wait"), CaptureWatch{},
                               CaptureBounds{1024, 1024, monotonic_now() + std::chrono::milliseconds(1500)});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->output.out, "bye\n");
  EXPECT_TRUE(r->timed_out);
  EXPECT_LT(monotonic_now() - started, std::chrono::seconds(60));
  std::ifstream in(pid_file);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 1);
  for (int i = 0; i < 600 && running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(running(pid));
  if (running(pid)) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace pelk::os
