// How a background job's end is decided when its pipes or its race say
// otherwise: a process that left the job's family (and its marker) holding
// its output, against stop and quit; and racers that end together.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "commands/worktree_actions.hpp"
#include "fixtures/jobs/harness.hpp"
#include "jobs/git.hpp"
#include "jobs/kill_jobs.hpp"
#include "jobs/launch.hpp"
#include "os/os.hpp"
#include "support/stray.hpp"

namespace pelk {
namespace {

using testing_jobs::JobsBed;
using testing_jobs::notice;
using testing_jobs::wait_until;
namespace headless = shell::headless;

// Far under the stray's 60 s: a job that ends only with the stray fails.
constexpr auto kEndBound = std::chrono::seconds(20);

// Jobs with worktrees in a repository of one commit.
class JobsEndingGit : public JobsBed {
 protected:
  void SetUp() override {
    JobsBed::SetUp();
    isolate_git();
    git({"init", "-q", "-b", "main"});
    ASSERT_TRUE(os::write_file_atomic(project_.path + "/a.txt", "a\n"));
    git({"add", "-A"});
    git({"commit", "-q", "-m", "init"});
  }
  void git(std::vector<std::string> args) {
    std::vector<std::string> full = {"-c", "user.name=Test", "-c", "user.email=test@example.com"};
    full.insert(full.end(), args.begin(), args.end());
    GitResult r = run_git(full, project_.path);
    ASSERT_TRUE(r.ok) << r.text;
  }
  // A worktree job that runs `script` in bash.
  Uuid launch_script(const std::string& name, const std::string& script, LaunchOptions options = {}) {
    Recipe r = recipe(name, "sh", "x");
    options.isolate = true;
    auto id = launch_recipe(*state_, r, project_, agents("sh", script), Capture{}, std::move(options));
    EXPECT_TRUE(id);
    return id.value_or(Uuid{});
  }
  int pid_of(const Uuid& id) {
    return static_cast<int>(
        state_->jobs->with_jobs([&](JobTable& t) { return t.running.count(id) ? t.running.at(id) : 0u; }));
  }
  // The job's own process has exited (it waits, unreaped, for its waiter).
  bool process_exited(const Uuid& id) {
    std::vector<std::string> stat = stat_of(pid_of(id));
    return !stat.empty() && stat[0] == "Z";
  }
  // The stray has left the job's family (it leads a session of its own and
  // its parent is no longer in the job's session, which the job's process
  // leads) and dropped its marker.
  bool left_family(const testing_support::Stray& stray, const Uuid& id) {
    std::vector<int> pids = stray.pids();
    if (pids.empty()) return false;
    std::vector<std::string> stat = stat_of(pids.front());
    if (stat.size() < 4 || stat[3] != std::to_string(pids.front())) return false;
    std::vector<std::string> parent = stat_of(std::stoi(stat[1]));
    auto env = os::read_file(fmt::format("/proc/{}/environ", pids.front()));
    const std::string nul(1, '\0');
    return parent.size() >= 4 && parent[3] != std::to_string(pid_of(id)) && env &&
           (nul + *env).find(nul + std::string(kJobMarkerName)) == std::string::npos;
  }
  // Alive, not a zombie.
  static bool alive(const testing_support::Stray& stray) {
    std::vector<int> pids = stray.pids();
    std::vector<std::string> stat = pids.empty() ? std::vector<std::string>() : stat_of(pids.front());
    return !stat.empty() && stat[0] != "Z" && stat[0] != "X";
  }
  // The fields of /proc/<pid>/stat after the name: state, ppid, pgrp,
  // session, ...; none when the process is gone.
  static std::vector<std::string> stat_of(int pid) {
    if (pid <= 0) return {};
    auto text = os::read_file(fmt::format("/proc/{}/stat", pid));
    std::size_t close = text ? text->rfind(')') : std::string::npos;
    if (close == std::string::npos) return {};
    std::istringstream rest(text->substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
  }
  bool ended_within_bound(const Uuid& id) {
    return wait_until(
        [&] {
          std::optional<Job> j = job(id);
          return j && j->status != JobStatus::Running && !j->finishing;
        },
        kEndBound);
  }
};

// A process that leaves the job's family (a new session, its parent gone)
// and drops its marker, holding the job's output for a minute; its pid is
// added to `pid_file`.
std::string stray_words(const std::string& pid_file, const std::string& command = "exec sleep 60") {
  return fmt::format("(env -u PELK_JOB setsid sh -c '{}' & echo $! >> '{}')", command, pid_file);
}

struct StrayCase {
  const char* name;
  const char* after;  // the rest of the job's script
  bool exited_first;  // its process has exited before it is asked to end
  bool by_quit;       // quit asks, not the job's stop
  std::int32_t code;  // the job's exit code
};

void PrintTo(const StrayCase& c, std::ostream* out) { *out << c.name; }

class StrayHoldsOutput : public JobsEndingGit, public ::testing::WithParamInterface<StrayCase> {};

// The stray keeps the pipes open; stop (as the pages' stop command does it)
// or quit still ends the job at once, and its worktree can then be merged.
TEST_P(StrayHoldsOutput, StopOrQuitEndsTheJobAnyway) {
  const StrayCase& c = GetParam();
  testing_support::Stray stray(root_ + "/stray");
  Uuid id = launch_script("Held", fmt::format("echo made > made.txt; {}; echo started; {}",
                                              stray_words(root_ + "/stray"), c.after));
  ASSERT_TRUE(wait_until(
      [&] { return left_family(stray, id) && job(id)->output.text().find("started") != std::string::npos; }));
  if (c.exited_first) {
    ASSERT_TRUE(wait_until([&] { return process_exited(id); }));
  }
  ASSERT_EQ(job(id)->status, JobStatus::Running);

  if (c.by_quit)
    kill_all_jobs(*state_->jobs);
  else
    kill_job(*state_->jobs, id);
  ASSERT_TRUE(ended_within_bound(id)) << "the job waited for the stray";
  EXPECT_TRUE(alive(stray)) << "the stray was not the job's to end";
  Job j = *job(id);
  EXPECT_EQ(j.exit_code, c.code);
  EXPECT_EQ(j.status, c.code == 0 ? JobStatus::Succeeded : JobStatus::Failed);
  EXPECT_NE(j.output.text().find("started\n"), std::string::npos) << j.output.text();

  MergeOutcome merged = merge_job(*app_, *state_->jobs, id);
  EXPECT_EQ(merged.kind, MergeOutcome::Kind::Merged) << merged.failure;
  EXPECT_EQ(read(project_.path + "/made.txt"), "made\n");
  stray.end();
}

INSTANTIATE_TEST_SUITE_P(JobsStray, StrayHoldsOutput,
                         ::testing::Values(StrayCase{"StopAfterItsProcessExited", "exit 0", true, false, 0},
                                           StrayCase{"StopWhileItsProcessRuns", "sleep 60", false, false, 137},
                                           StrayCase{"QuitAfterItsProcessExited", "exit 0", true, true, 0},
                                           StrayCase{"QuitWhileItsProcessRuns", "sleep 60", false, true, 137}),
                         [](const ::testing::TestParamInfo<StrayCase>& info) { return std::string(info.param.name); });

// Without a stop, output still open means the job still runs: what the
// process left behind may still write, and its output is still taken.
TEST_F(JobsEndingGit, WithoutStopAJobWhoseOutputIsOpenKeepsRunning) {
  testing_support::Stray stray(root_ + "/stray");
  std::string go = root_ + "/go";
  std::string writes_late = fmt::format("while [ ! -e {} ]; do sleep 0.05; done; echo late; exec sleep 60", go);
  Uuid id = launch_script("Late", "echo started; " + stray_words(root_ + "/stray", writes_late) + "; exit 0");
  ASSERT_TRUE(wait_until([&] { return left_family(stray, id) && process_exited(id); }));

  ASSERT_TRUE(os::write_file_atomic(go, ""));
  ASSERT_TRUE(wait_until([&] { return job(id)->output.text().find("late\n") != std::string::npos; }));
  EXPECT_EQ(job(id)->status, JobStatus::Running);

  // Its end comes with the pipes'.
  stray.end();
  ASSERT_TRUE(ended_within_bound(id));
  EXPECT_EQ(job(id)->status, JobStatus::Succeeded);
}

// Three racers end together: each has recorded its end before any of them
// looks at the race (a commit hook holds each until all three are in it). The
// end of the race is announced once, after the last commit.
TEST_F(JobsEndingGit, RacersThatEndTogetherAnnounceTheRaceOnce) {
  std::string arrived = root_ + "/arrived";
  ASSERT_TRUE(os::create_dirs(arrived));
  std::string hook = project_.path + "/.git/hooks/pre-commit";
  ASSERT_TRUE(os::write_file_atomic(
      hook, fmt::format("#!/bin/sh\n: > '{0}/'$$\ni=0\n"
                        "while [ \"$(ls '{0}' | wc -l)\" -lt 3 ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n",
                        arrived)));
  ::chmod(hook.c_str(), 0755);

  LaunchOptions raced;
  raced.race = os::new_uuid();
  std::vector<Uuid> ids;
  ids.reserve(3);
  for (int i = 0; i < 3; ++i) ids.push_back(launch_script("Race", fmt::format("echo {0} > r{0}.txt", i), raced));
  for (const Uuid& id : ids) EXPECT_TRUE(ended_within_bound(id));
  auto notices = notices_after_settling();

  EXPECT_EQ(os::list_dir(arrived)->size(), 3u) << "every racer committed";
  auto over = notice("the race is over 🏁", "proj · pick a winner from the jobs ring");
  EXPECT_EQ(std::count(notices.begin(), notices.end(), over), 1) << notices.size() << " notices";
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(notices.back(), over);
}

}  // namespace
}  // namespace pelk
