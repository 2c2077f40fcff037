/*
 * Tests starting child processes. run_capture collects a child's standard output, standard error
 * and exit code. spawn_process returns the pid and the pipe ends, leaving waiting to the caller
 * through wait_exit_keep and then reap. spawn_detached starts a child and does not hand it back.
 * The cases cover start failures, working folder, environment and program lookup, which
 * descriptors and signal settings the child gets, sessions, and a background process left holding
 * the pipes. Each test works in its own temporary folder.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "os/os.hpp"
#include "support/sh_spawn.hpp"
#include "support/stray.hpp"
#include "support/temp_dir.hpp"

namespace pelk::os {
namespace {

using testing_support::sh;

class OsProcess : public ::testing::Test {
 protected:
  std::string at(const std::string& name) const { return dir_ + "/" + name; }
  testing_support::TempDir tmp_{"os-process"};
  // Initialised after tmp_ because it is declared after it, so the folder exists when its path is
  // read.
  std::string dir_ = tmp_.path();
};

TEST_F(OsProcess, CapturesBothStreamsAndTheExitCode) {
  auto r = run_capture(sh("printf 'to out'; printf 'to err' >&2; exit 3"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->code, 3);
  EXPECT_EQ(r->out, "to out");
  EXPECT_EQ(r->err, "to err");

  struct Case {
    const char* script;
    int code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 137},
  };
  for (const auto& c : cases) {
    auto e = run_capture(sh(c.script));
    ASSERT_TRUE(e.ok()) << e.error();
    EXPECT_EQ(e->code, c.code) << c.script;
  }
}

TEST_F(OsProcess, LargeOutputsOnBothStreamsDoNotDeadlock) {
  // Each burst is far larger than a pipe buffer, and the streams alternate:
  // reading one stream to its end before the other would hang.
  auto r = run_capture(
      sh("head -c 3000000 /dev/zero >&2; head -c 4000000 /dev/zero; "
         "head -c 2000000 /dev/zero >&2; echo done"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->code, 0);
  // The final "done\n" adds 5 bytes to standard output. Standard error holds 3000000 plus 2000000
  // bytes.
  EXPECT_EQ(r->out.size(), 4000000u + 5);
  EXPECT_EQ(r->err.size(), 5000000u);
}

// A process the child leaves behind (a script's background job) may hold the
// pipes long after the child has exited: the capture ends with the child,
// with everything the child wrote, and leaves the stray alone.
TEST_F(OsProcess, EndsWithTheChildWhileAStrayHoldsItsPipes) {
  using testing_support::Stray;
  struct Case {
    const char* name;
    std::string script;  // $1: the stray's pid file
    std::size_t out_size;
    std::string err;
  };
  // setsid puts the sleep in its own session, and $! is its pid, written to the file named by $1.
  const std::string stray = "setsid sleep 900 & echo $! > \"$1\"";
  const Case cases[] = {
      {"holding both outputs", stray + "; echo done; echo warned >&2", 5, "warned\n"},
      {"holding standard error, after more than a pipe holds",
       "setsid sleep 900 >/dev/null & echo $! > \"$1\"; head -c 3000000 /dev/zero; echo done", 3000005, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string pid_file = at("stray-" + std::to_string(n++));
    Stray left(pid_file);
    SpawnOptions o = sh(c.script);
    // Extra arguments for the script: the first fills $0 and the pid file becomes $1.
    o.args.insert(o.args.end(), {"sh", pid_file});
    bool in_time = false;
    // within stops waiting after 20 seconds and sets in_time only if the capture returned before
    // then.
    auto r = testing_support::within(std::chrono::seconds(20), left, in_time, [o] { return run_capture(o); });
    EXPECT_TRUE(in_time) << c.name << ": the capture waited for the stray";
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->code, 0) << c.name;
    EXPECT_EQ(r->out.size(), c.out_size) << c.name;
    EXPECT_EQ(r->err, c.err) << c.name;
    EXPECT_TRUE(left.running()) << c.name << ": the stray is not the capture's to end";
  }
}

TEST_F(OsProcess, StartFailuresAreErrors) {
  SpawnOptions missing;
  missing.program = "pelk-no-such-program";
  auto r = run_capture(missing);
  ASSERT_FALSE(r.ok());
  // The error is the system's message text, here for a program that cannot be found.
  EXPECT_EQ(r.error(), "No such file or directory");

  // A file that exec refuses: the failure comes back from the spawn itself.
  ASSERT_TRUE(create_new_file(at("garbage"),
                              "\x7f"
                              "not a program")
                  .ok());
  // The file's first byte makes exec refuse it. spawn_process itself returns that failure, so it
  // is not seen only as an exit code of the child.
  ASSERT_EQ(::chmod(at("garbage").c_str(), 0755), 0);
  SpawnOptions bad;
  bad.program = at("garbage");
  auto g = spawn_process(bad);
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error(), "Exec format error");

  auto no_dir = sh("exit 0");
  // A working folder that does not exist fails the start in the same way as a missing program.
  no_dir.cwd = at("missing-folder");
  auto d = run_capture(no_dir);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error(), "No such file or directory");
}

TEST_F(OsProcess, WorkingFolderEnvironmentAndLookup) {
  auto pwd = sh("pwd");
  pwd.cwd = dir_;
  auto r = run_capture(pwd);
  ASSERT_TRUE(r.ok()) << r.error();
  // The printed folder is compared with the canonical form of dir_.
  EXPECT_EQ(r->out, *canonical(dir_) + "\n");

  // A program name is looked up on the PATH of the environment given.
  ASSERT_TRUE(create_dirs(at("bin")).ok());
  ASSERT_TRUE(create_new_file(at("bin/hello"), "#!/bin/sh\necho \"hi $GREETING\"\n").ok());
  ASSERT_EQ(::chmod(at("bin/hello").c_str(), 0755), 0);
  SpawnOptions hello;
  hello.program = "hello";
  // The lookup uses this PATH, with the new bin folder first, not the PATH of the test process.
  hello.env = std::vector<std::string>{"PATH=" + at("bin") + ":/usr/bin:/bin", "GREETING=there"};
  auto h = run_capture(hello);
  ASSERT_TRUE(h.ok()) << h.error();
  EXPECT_EQ(h->out, "hi there\n");

  SpawnOptions env;
  env.program = "/usr/bin/env";
  env.env = std::vector<std::string>{"ONLY=this"};
  // The given environment replaces the inherited one entirely, so env prints only the one
  // variable.
  EXPECT_EQ(run_capture(env)->out, "ONLY=this\n");

  // A relative program path is read against our folder, not the child's.
  auto old = current_dir();
  ASSERT_TRUE(old.ok());
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  SpawnOptions rel;
  rel.program = "bin/hello";
  rel.cwd = "/";
  auto rr = run_capture(rel);
  // The folder is changed back before any assertion, so a failure cannot leave the test process
  // inside dir_.
  ASSERT_EQ(::chdir(old->c_str()), 0);
  ASSERT_TRUE(rr.ok()) << rr.error();
  // The greeting is empty because no GREETING reaches this child.
  EXPECT_EQ(rr->out, "hi \n");
}

TEST_F(OsProcess, ChildGetsOnlyTheStandardStreamsAndDefaultSignals) {
  int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec on purpose
  ASSERT_GE(fd, 0);
  // Descriptor 200 is open without close-on-exec, so only the spawn itself can keep it from
  // reaching the child.
  ASSERT_EQ(::dup2(fd, 200), 200);
  ::close(fd);
  auto r = run_capture(sh("if [ -e /proc/$$/fd/200 ]; then echo leaked; else echo clean; fi; cat"));
  ::close(200);
  ASSERT_TRUE(r.ok()) << r.error();
  // If standard input were left open on something that never ends, cat would block and the capture
  // would hang.
  EXPECT_EQ(r->out, "clean\n");  // and cat saw an empty stdin

  struct sigaction ign {
  }, old{};
  ign.sa_handler = SIG_IGN;
  // The test process ignores SIGPIPE. An ignored signal stays ignored across exec unless the spawn
  // resets it.
  ASSERT_EQ(::sigaction(SIGPIPE, &ign, &old), 0);
  auto s = run_capture(sh("grep SigIgn /proc/self/status"));
  ::sigaction(SIGPIPE, &old, nullptr);
  ASSERT_TRUE(s.ok()) << s.error();
  // Only the dispositions we can set count: SIGPIPE must be back to default.
  ASSERT_EQ(s->out.rfind("SigIgn:\t", 0), 0u) << s->out;
  // substr(8) skips "SigIgn:\t". The rest is a hex mask with bit sig-1 for each signal, so SIGPIPE
  // (13) is bit 12, value 0x1000.
  unsigned long long ignored = std::stoull(s->out.substr(8), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << s->out;
}

TEST_F(OsProcess, SessionsAndKeptExitStatus) {
  auto lone = sh("read line; echo \"got $line\"; exit 7");
  lone.stdin_mode = Stdio::Pipe;
  auto c = spawn_process(lone);
  ASSERT_TRUE(c.ok()) << c.error();
  // By default the child leads a new session and a new process group.
  EXPECT_EQ(::getsid(c->pid), c->pid);
  EXPECT_EQ(::getpgid(c->pid), c->pid);
  ASSERT_EQ(::write(c->stdin_fd.get(), "abc\n", 4), 4);
  // Closing the write end gives the child's read an end of input.
  c->stdin_fd.reset();
  std::string out;
  char buf[64];
  ssize_t n;
  while ((n = ::read(c->stdout_fd.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  c->stdout_fd.reset();
  c->stderr_fd.reset();
  EXPECT_EQ(out, "got abc\n");

  // Not reaped by the wait: the pid stays ours until reap.
  EXPECT_EQ(*wait_exit_keep(c->pid), 7);
  EXPECT_EQ(*wait_exit_keep(c->pid), 7);
  EXPECT_TRUE(exists("/proc/" + std::to_string(c->pid)));
  reap(c->pid);
  EXPECT_FALSE(wait_exit_keep(c->pid).ok());

  auto same = sh("exit 0");
  same.new_session = false;
  same.stdout_mode = Stdio::Null;
  same.stderr_mode = Stdio::Null;
  auto s = spawn_process(same);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->stdout_fd.get(), -1);
  // With new_session off, the child stays in the test process's group.
  EXPECT_EQ(::getpgid(s->pid), ::getpgrp());
  EXPECT_EQ(*wait_exit_keep(s->pid), 0);
  reap(s->pid);
}

TEST_F(OsProcess, DetachedRunsOnItsOwn) {
  auto o = sh("echo ran > \"$1\"");
  o.args.push_back("sh");
  o.args.push_back(at("mark"));
  ASSERT_TRUE(spawn_detached(o).ok());
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // read_file runs twice: once to check it worked and once for the text.
  auto content = [&] { return read_file(at("mark")).ok() ? *read_file(at("mark")) : std::string(); };
  while (content() != "ran\n" && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(content(), "ran\n");

  SpawnOptions missing;
  missing.program = "/nonexistent/program";
  EXPECT_FALSE(spawn_detached(missing).ok());
}

}  // namespace
}  // namespace pelk::os
