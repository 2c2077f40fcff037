#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/os.hpp"

namespace pelk::os {
namespace {

// True when the process is gone or a zombie (it has ended either way).
bool ended(int pid) {
  auto stat = read_file("/proc/" + std::to_string(pid) + "/stat", 4096);
  if (!stat) return true;
  auto close = stat->rfind(')');
  return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] == 'Z';
}

template <class F>
bool eventually(F&& f) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

// Reads `count` pids, one a line, from the child's stdout.
std::vector<int> read_pids(int fd, int count) {
  std::vector<int> pids;
  std::string buf;
  char c;
  while (static_cast<int>(pids.size()) < count && ::read(fd, &c, 1) == 1) {
    if (c == '\n') {
      pids.push_back(std::stoi(buf));
      buf.clear();
    } else {
      buf += c;
    }
  }
  return pids;
}

TEST(OsKillTree, EndsTheShellItsGroupAndDescendantsThatLeftIt) {
  SpawnOptions o;
  o.program = "sh";
  // One grandchild stays in the shell's group; one starts a session of its own.
  o.args = {"-c", "sleep 100 & echo $!; setsid sleep 100 & echo $!; sleep 100"};
  o.stderr_mode = Stdio::Null;
  auto c = spawn_process(o);
  ASSERT_TRUE(c.ok()) << c.error();
  std::vector<int> grandchildren = read_pids(c->stdout_fd.get(), 2);
  ASSERT_EQ(grandchildren.size(), 2u);
  ASSERT_TRUE(eventually([&] { return ::getsid(grandchildren[1]) == grandchildren[1]; }));
  EXPECT_EQ(::getpgid(grandchildren[0]), c->pid);

  kill_process_tree(c->pid);

  auto code = wait_exit_keep(c->pid);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 137);
  reap(c->pid);
  for (int g : grandchildren) EXPECT_TRUE(eventually([&] { return ended(g); })) << g;
  c->stdout_fd.reset();
}

TEST(OsKillTree, ChildInOurOwnGroupLeavesTheGroupAlone) {
  SpawnOptions o;
  o.program = "sleep";
  o.args = {"100"};
  o.new_session = false;
  o.stdout_mode = Stdio::Null;
  o.stderr_mode = Stdio::Null;
  auto c = spawn_process(o);
  ASSERT_TRUE(c.ok()) << c.error();
  kill_process_tree(c->pid);  // signalling our group would end this test program
  EXPECT_EQ(*wait_exit_keep(c->pid), 137);
  reap(c->pid);
}

TEST(OsKillTree, NeverSignalsInitOrUs) {
  // Each of these would end this test program (or far more) if signalled.
  for (int pid : {0, -1, 1, static_cast<int>(::getpid())}) kill_process_tree(pid);
  SUCCEED();
}

}  // namespace
}  // namespace pelk::os
