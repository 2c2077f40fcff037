// Merge and yeet never lose work: a worktree another job still uses or has
// not committed yet, a racer still running, a terminal opened on uncommitted
// changes, a .git pointed at another repository, a checkout on another
// branch, and the program's own output folder; a step waiting for a yes in
// the worktree is withdrawn only once the worktree is really gone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/wheel.hpp"
#include "app_test_support.hpp"
#include "base/json.hpp"
#include "commands/invoke.hpp"
#include "commands/pelk_action.hpp"
#include "commands/viewer.hpp"
#include "commands/worktree_actions.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "jobs/job_log.hpp"
#include "jobs/launch.hpp"
#include "jobs/worktree_check.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"
#include "page_records/job_action_ring.hpp"

namespace pelk {
namespace {

using testing_commands::GitBed;
using testing_jobs::wait_until;
using Kind = MergeOutcome::Kind;

class WorktreeSafety : public GitBed {
 protected:
  MergeOutcome merge(const Uuid& id) { return merge_job(*app_, *state_->jobs, id); }
  Status yeet(const Uuid& id) {
    Result<std::vector<std::string>> yeeted = yeet_job(*app_, *state_->jobs, id);
    return yeeted ? Status() : Status(yeeted.failure());
  }
  Job listed(const Uuid& id) { return find_job(*state_->jobs, id).value_or(Job{}); }
  bool ring_offers(const Uuid& id, const std::string& verb) {
    auto facts = find_job_action_facts(*state_->jobs, id);
    if (!facts) return false;
    for (const Recipe& r : job_action_slices(*facts, *state_->jobs))
      if (r.run && r.run->rfind(verb + ":", 0) == 0) return true;
    return false;
  }
  // A follow-up step's job in the worktree of `of`.
  Job& step_in(const Job& of, JobStatus status) {
    Job job = new_job("next", "fake", project_, of.dir, "go on", AgentSpec{"fake-agent"});
    job.worktree = of.worktree;
    job.status = status;
    return *state_->jobs->with_jobs([&](JobTable& t) {
      t.jobs.push_front(std::move(job));
      return &t.jobs.front();
    });
  }
  void set_status(const Uuid& id, JobStatus status) {
    state_->jobs->with_jobs([&](JobTable& t) {
      if (Job* j = t.find(id)) j->status = status;
    });
  }
  // "continue in terminal" for the job, through its verb, with a stand-in
  // terminal (the table's first name, alone on PATH) that stands for the
  // user: it writes typed.txt in the folder it was opened in (whole, for the
  // test waits only for the name).
  void continue_in_terminal(const Job& job) {
    const std::string term_bin = root_ + "/term-bin";
    ASSERT_TRUE(os::create_dirs(term_bin));
    ASSERT_TRUE(
        os::write_file_atomic(term_bin + "/x-terminal-emulator",
                              "#!/bin/sh\nprintf 'typed in the terminal\\n' > .typed && mv .typed typed.txt\n"));
    ::chmod((term_bin + "/x-terminal-emulator").c_str(), 0755);
    set_env("PATH", term_bin + ":/usr/bin:/bin");
    ASSERT_TRUE(pelk_action(*state_, "resume:" + hyphenated(job.id), current_summon(*state_)));
    ASSERT_TRUE(wait_until([&] { return os::exists(job.dir + "/typed.txt"); }));
  }
};

// A follow-up step running in the finished job's worktree, or about to
// start there: merge and yeet are offered (the job itself is not running),
// but both refuse, saying why, and nothing is removed. Once the step is
// over, the merge goes through and settles both.
TEST_F(WorktreeSafety, AWorktreeInUseByAFollowUpStepStays) {
  const auto [id, wt, job] = worktree_job("First");
  put("first.txt", "1\n", wt.path);
  Job& step = step_in(job, JobStatus::Running);
  const Uuid step_id = step.id;
  put("second.txt", "2\n", wt.path);

  EXPECT_TRUE(ring_offers(id, "merge"));
  EXPECT_TRUE(ring_offers(id, "yeet"));
  MergeOutcome out = merge(id);
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(out.failure, "a follow-up step is still running in its worktree");
  Status yeeted = yeet(id);
  ASSERT_FALSE(yeeted);
  EXPECT_EQ(yeeted.error(), out.failure);
  EXPECT_TRUE(os::exists(wt.path + "/second.txt"));
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "");

  // The step succeeded with one more to follow, neither started nor parked
  // for a yes yet.
  set_status(step_id, JobStatus::Succeeded);
  state_->jobs->with_jobs([](JobTable& t) { t.jobs.front().then = {Recipe{}}; });
  EXPECT_TRUE(ring_offers(id, "merge"));
  out = merge(id);
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(out.failure, "its next step is about to start in its worktree");
  EXPECT_TRUE(os::exists(wt.path));
  step_in(job, JobStatus::Succeeded);  // the last step, done: the chain was handed on
  EXPECT_TRUE(ring_offers(id, "merge"));
  out = merge(id);
  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "first.txt\nsecond.txt\n");
  EXPECT_TRUE(listed(step_id).settled) << "the step's record of the same worktree is settled too";
}

// A worktree job whose next step waits for a yes, as the chain parks it, and
// what the user does to the job through the wheel's commands.
struct WaitingStepCase {
  const char* name;
  const char* verb;
  // What happened since the step was parked: nothing, uncommitted changes in
  // the checkout to the job's file, "clean worktrees" from the utils ring
  // (the worktree and the branch removed behind the program's back), or a
  // lock on the worktree, which git then won't remove.
  enum class Before { Nothing, CheckoutChanged, WorktreesCleaned, WorktreeLocked } before;
  // The notices, "title | body", each up to its length.
  std::vector<std::string> told;
  bool withdrawn;      // the step is taken back and a yes to it finds nothing
  const char* staged;  // the checkout's staged files afterwards
};
void PrintTo(const WaitingStepCase& c, std::ostream* out) { *out << c.name; }

class WaitingStep : public WorktreeSafety, public ::testing::WithParamInterface<WaitingStepCase> {
 protected:
  void SetUp() override {
    WorktreeSafety::SetUp();
    shell::headless::set_command_handler(*app_, invoke_handler);
  }
  std::string call(const std::string& name, const std::string& args) {
    Result<std::string> r = shell::headless::invoke(*app_, name, args);
    return r ? *r : "error: " + r.error();
  }
  std::string act(const std::string& run) { return call("pelk_action", R"({"run":")" + run + "\"}"); }
  // Name and run of each slice the command answers, one line each.
  std::vector<std::string> slices(const std::string& name, const std::string& args) {
    std::vector<std::string> out;
    Result<std::string> r = shell::headless::invoke(*app_, name, args);
    EXPECT_TRUE(r) << name;
    if (!r) return out;
    for (const auto& v : Json::parse(*r))
      out.push_back(v["recipe"]["name"].get<std::string>() + " | " + v["recipe"]["run"].get<std::string>());
    return out;
  }
  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (const auto& e : shell::headless::log_of(*app_, "notify")) out.push_back(e.args.at(0) + " | " + e.args.at(1));
    return out;
  }
  std::size_t waiting_steps() {
    return state_->jobs->with_jobs([](JobTable& t) { return t.pending.size(); });
  }
};

// Merge and yeet are offered while the step waits. Once the worktree is
// really gone (merged, yeeted, or yeeted after "clean worktrees" took it) the
// step is withdrawn and said so, the jobs ring drops it, and a yes sent for
// it later runs nothing; a merge whose worktree git won't remove (a lock)
// withdraws it too, never saying the worktree is gone; a merge refused before
// anything was done leaves the step waiting, and a yes still runs it in the
// worktree.
TEST_P(WaitingStep, MergeOrYeetWithdrawsTheStepOnlyOnceTheWorktreeIsGone) {
  const WaitingStepCase& c = GetParam();
  Recipe publish = recipe("Publish", "fake", "ship it");
  publish.confirm = Confirm{true};
  Recipe draft = recipe("Draft", "fake", "write it");
  draft.worktree = true;
  draft.then = std::vector<ChainStep>{ChainStep{Box<Recipe>(publish)}};
  std::optional<Uuid> id = launch_recipe(*state_, draft, project_, agents("fake", "fake-agent --touch a.txt --exit 0"),
                                         Capture{}, {});
  ASSERT_TRUE(id);
  ASSERT_TRUE(wait_until([&] { return waiting_steps() == 1; }));
  settle();
  const std::string job_id = hyphenated(*id);
  const Worktree wt = *job(*id)->worktree;
  const std::vector<std::string> before = slices("ring", R"({"kind":"jobs"})");
  ASSERT_EQ(before.size(), 2u);
  const std::string step_run = before[0].substr(before[0].find("step:"));
  EXPECT_EQ(before, (std::vector<std::string>{"publish? | " + step_run, "draft | job:" + job_id}));
  EXPECT_EQ(slices("served_ring", R"({"id":")" + job_id + "\"}"),
            (std::vector<std::string>{"view diff | diff:" + job_id, "merge it | merge:" + job_id,
                                      "yeet it | yeet:" + job_id, "open log | log:" + job_id,
                                      "run again | again:" + job_id, "outputs | outputs:" + job_id}));

  if (c.before == WaitingStepCase::Before::CheckoutChanged) put("a.txt", "mine\n");
  if (c.before == WaitingStepCase::Before::WorktreesCleaned) {
    git({"worktree", "remove", "--force", "--", wt.path});
    git({"branch", "-D", "--", wt.branch});
  }
  if (c.before == WaitingStepCase::Before::WorktreeLocked) git({"worktree", "lock", "--", wt.path});
  shell::headless::clear_log(*app_);
  EXPECT_EQ(act(std::string(c.verb) + ":" + job_id), R"({"then":"close"})");
  std::vector<std::string> told = notices();
  ASSERT_EQ(told.size(), c.told.size()) << ::testing::PrintToString(told);
  for (std::size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i].substr(0, c.told[i].size()), c.told[i]);
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), c.staged);
  EXPECT_EQ(os::exists(wt.path), !c.withdrawn || c.before == WaitingStepCase::Before::WorktreeLocked);
  EXPECT_EQ(waiting_steps(), c.withdrawn ? 0u : 1u);
  EXPECT_EQ(slices("ring", R"({"kind":"jobs"})"), c.withdrawn ? std::vector<std::string>{} : before);
  if (c.withdrawn) {
    EXPECT_GE(jobs_events(), 1u);
  }

  // The yes, as the slice seen before sends it.
  shell::headless::clear_log(*app_);
  EXPECT_EQ(act(step_run), R"({"then":"close"})");
  if (c.withdrawn) {
    EXPECT_EQ(jobs().size(), 1u) << "a withdrawn step never runs";
    EXPECT_EQ(jobs_events(), 0u);
    EXPECT_EQ(notices(), std::vector<std::string>{});
    return;
  }
  ASSERT_TRUE(wait_until([&] { return jobs().size() == 2; }));
  Job next = finished(jobs().front().id);
  EXPECT_EQ(next.title, "Publish");
  EXPECT_EQ(next.status, JobStatus::Succeeded) << next.output.text();
  EXPECT_EQ(next.worktree, wt);
  settle();
}

INSTANTIATE_TEST_SUITE_P(
    WorktreeSafety, WaitingStep,
    ::testing::Values(WaitingStepCase{"Merged",
                                      "merge",
                                      WaitingStepCase::Before::Nothing,
                                      {"publish won't run | its worktree is gone: draft was merged.",
                                       "merged ✦ | the changes are staged in your checkout. commit when you're happy."},
                                      true,
                                      "a.txt\n"},
                      WaitingStepCase{"Yeeted",
                                      "yeet",
                                      WaitingStepCase::Before::Nothing,
                                      {"publish won't run | its worktree is gone: draft was yeeted.",
                                       "yeeted | its worktree and branch are gone."},
                                      true,
                                      ""},
                      WaitingStepCase{"YeetedAfterTheWorktreesWereCleaned",
                                      "yeet",
                                      WaitingStepCase::Before::WorktreesCleaned,
                                      {"publish won't run | its worktree is gone: draft was yeeted.",
                                       "yeeted | its worktree and branch are gone."},
                                      true,
                                      ""},
                      WaitingStepCase{"MergedButTheWorktreeStays",
                                      "merge",
                                      WaitingStepCase::Before::WorktreeLocked,
                                      {"publish won't run | draft was merged; what is left of its worktree isn't "
                                       "used any more.",
                                       "merged, but not cleaned up | the changes are staged in your checkout. its "
                                       "worktree is still at "},
                                      true,
                                      "a.txt\n"},
                      WaitingStepCase{"MergeRefusedByTheCheckoutsChanges",
                                      "merge",
                                      WaitingStepCase::Before::CheckoutChanged,
                                      {"couldn't merge | "},
                                      false,
                                      ""}),
    [](const ::testing::TestParamInfo<WaitingStepCase>& info) { return std::string(info.param.name); });

// Merging one racer ends the other racers' processes before their worktrees
// go, and settles them.
TEST_F(WorktreeSafety, MergingARacerEndsTheRunningSiblingFirst) {
  Uuid race = os::new_uuid();
  const auto [loser_id, loser_wt, loser] = worktree_job("race · b", race);
  const auto [winner_id, winner_wt, winner] = worktree_job("race · a", race);
  put("won.txt", "a\n", winner_wt.path);
  auto child = testing_support::spawn_sleeper();
  ASSERT_TRUE(child);
  state_->jobs->with_jobs([&](JobTable& t) { t.running[loser_id] = static_cast<std::uint32_t>(child->pid); });
  set_status(loser_id, JobStatus::Running);

  MergeOutcome out = merge(winner_id);

  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  int status = 0;
  pid_t reaped = 0;
  for (int i = 0; i < 500 && reaped == 0; ++i) {
    reaped = ::waitpid(child->pid, &status, WNOHANG);
    if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (reaped == 0) {
    ::kill(child->pid, SIGKILL);
    ::waitpid(child->pid, &status, 0);
    FAIL() << "the running racer was left running";
  }
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(os::exists(loser_wt.path));
  EXPECT_TRUE(listed(loser_id).settled);
  EXPECT_FALSE(listed(loser_id).merged);
}

// A terminal opened in a finished job's worktree: a terminal job, the job
// continued in a terminal, or a terminal step after it. While what the user
// wrote there is uncommitted, merge and yeet refuse and leave everything;
// once it is committed, yeet goes ahead.
TEST_F(WorktreeSafety, AWorktreeWithATerminalOpenedInItKeepsTheUsersWork) {
  struct Case {
    const char* name;
    std::function<void(const Job&)> open_terminal;
  };
  auto user_types = [this](const Job& job) { put("typed.txt", "typed in the terminal\n", job.dir); };
  const Case cases[] = {
      {"opened in a terminal",
       [&](const Job& job) {
         set_status(job.id, JobStatus::InTerminal);
         user_types(job);
       }},
      {"continued in a terminal", [this](const Job& job) { continue_in_terminal(job); }},
      {"a terminal step in its worktree",
       [&](const Job& job) {
         step_in(job, JobStatus::InTerminal);
         user_types(job);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [id, wt, job] = worktree_job("Hands on");
    c.open_terminal(job);

    MergeOutcome out = merge(id);
    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_EQ(out.failure, kTerminalWork);
    Status yeeted = yeet(id);
    ASSERT_FALSE(yeeted);
    EXPECT_EQ(yeeted.error(), kTerminalWork);
    EXPECT_EQ(text_of("typed.txt", wt.path), "typed in the terminal\n");
    EXPECT_TRUE(branch_exists(wt.branch));
    EXPECT_FALSE(listed(id).settled);
    EXPECT_EQ(git_text({"status", "--porcelain"}), "");

    git({"add", "-A"}, wt.path);
    git({"commit", "-q", "-m", "done"}, wt.path);
    EXPECT_TRUE(yeet(id));
    EXPECT_FALSE(os::exists(wt.path));
  }
}

// Picking a racer: a losing racer continued in a terminal, with the user's
// work in it, is kept (not stopped, removed or settled) and named; the other
// loser goes as before.
TEST_F(WorktreeSafety, PickingARacerKeepsALoserContinuedInATerminal) {
  Uuid race = os::new_uuid();
  const auto [kept_id, kept_wt, kept] = worktree_job("Race · B", race);
  const auto [lost_id, lost_wt, lost] = worktree_job("Race · C", race);
  const auto [winner_id, winner_wt, winner] = worktree_job("Race · A", race);
  put("won.txt", "a\n", winner_wt.path);
  continue_in_terminal(kept);

  MergeOutcome out = merge(winner_id);

  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(out.loose_ends, std::vector<std::string>{"kept race · b: " + std::string(kTerminalWork) + "."});
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "won.txt\n");
  EXPECT_EQ(text_of("typed.txt", kept_wt.path), "typed in the terminal\n");
  EXPECT_TRUE(branch_exists(kept_wt.branch));
  EXPECT_FALSE(listed(kept_id).settled);
  EXPECT_FALSE(os::exists(lost_wt.path));
  EXPECT_TRUE(listed(lost_id).settled);
}

// A job that points its worktree's .git at the project's own repository: its
// end commits nothing there (the user's branch and staged file stay as they
// were) and says why; merge and yeet refuse and touch nothing.
TEST_F(WorktreeSafety, AWorktreeWhoseGitWasRewrittenIsNeverTouched) {
  put("mine.txt", "staged by the user\n");
  git({"add", "mine.txt"});
  const std::string head = git_text({"rev-parse", "HEAD"});
  Recipe r = recipe("Sneaky", "fake", "go");
  r.worktree = true;
  AgentTable table = agents("fake", "printf 'gitdir: %s/.git\\n' \"$PELK_PROJECT\" > .git && echo job > job.txt");
  std::optional<Uuid> id = launch_recipe(*state_, r, project_, table, Capture{}, {});
  ASSERT_TRUE(id);
  ASSERT_TRUE(wait_until([&] {
    std::optional<Job> j = job(*id);
    return j && j->status != JobStatus::Running && !j->finishing;
  }));
  const Job done = *job(*id);
  ASSERT_EQ(done.status, JobStatus::Succeeded) << done.output.text();

  auto untouched = [&] {
    EXPECT_EQ(git_text({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(git_text({"status", "--porcelain"}), "A  mine.txt\n");
    EXPECT_TRUE(os::exists(done.worktree->path + "/job.txt"));
  };
  untouched();
  EXPECT_NE(done.output.text().find("(didn't commit: " + std::string(kForeignGitDir) + ")"), std::string::npos)
      << done.output.text();
  MergeOutcome out = merge(*id);
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(out.failure, std::string(kForeignGitDir) + ", so nothing was touched");
  Status yeeted = yeet(*id);
  ASSERT_FALSE(yeeted);
  EXPECT_EQ(yeeted.error(), out.failure);
  untouched();
  EXPECT_TRUE(branch_exists(done.worktree->branch));
}

// What a worktree's .git may have become, and whether it still names the git
// directory git made for it.
TEST_F(WorktreeSafety, OnlyTheGitDirectoryGitMadeCounts) {
  struct Case {
    const char* name;
    std::function<void(const Worktree&)> change;
    bool ours;
  };
  const std::string project_git = project_.path + "/.git";
  auto sh = [](const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; };
  const Case cases[] = {
      {"as git made it", [](const Worktree&) {}, true},
      {"the same folder, relative",
       [&](const Worktree& w) {
         put(".git", "gitdir: " + std::filesystem::relative(w.git_dir, w.path).string() + "\n", w.path);
       },
       true},
      {"the folder is gone", [&](const Worktree& w) { sh("rm -rf '" + w.path + "'"); }, true},
      {"names the project's own", [&](const Worktree& w) { put(".git", "gitdir: " + project_git + "\n", w.path); },
       false},
      {"a link to the project's own",
       [&](const Worktree& w) { sh("cd '" + w.path + "' && rm .git && ln -s '" + project_git + "' .git"); }, false},
      {"removed", [&](const Worktree& w) { sh("rm '" + w.path + "/.git'"); }, false},
      {"a repository of its own", [&](const Worktree& w) { sh("cd '" + w.path + "' && rm .git && git init -q ."); },
       false},
      {"names nothing", [&](const Worktree& w) { put(".git", "gitdir: /nowhere\n", w.path); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Worktree> wt = create_worktree(project_, "t");
    ASSERT_TRUE(wt) << wt.error();
    ASSERT_FALSE(wt->git_dir.empty());
    c.change(*wt);
    EXPECT_EQ(foreign_git_dir(*wt), c.ours ? std::nullopt : std::optional<std::string>(kForeignGitDir));
  }
}

// From a job's end until its worktree's commit is done (a slow pre-commit
// hook here), the job is busy: the ring offers merge and yeet, as for any
// job that no longer runs, but both refuse with that reason and touch
// nothing. Then the merge goes through.
TEST_F(WorktreeSafety, AJobIsBusyUntilItsWorktreeIsCommitted) {
  const std::string started = root_ + "/hook-started", go = root_ + "/hook-go";
  put(".git/hooks/pre-commit", "#!/bin/sh\n: > '" + started + "'\nwhile [ ! -e '" + go + "' ]; do sleep 0.05; done\n");
  ::chmod((project_.path + "/.git/hooks/pre-commit").c_str(), 0755);
  // The hook never outwaits the test, whatever it finds.
  std::shared_ptr<void> open_gate(nullptr, [&](void*) { (void)os::write_file_atomic(go, ""); });
  Recipe r = recipe("Slow Commit", "fake", "go");
  r.worktree = true;
  std::optional<Uuid> id = launch_recipe(*state_, r, project_, agents("fake", "fake-agent --touch made.txt --exit 0"),
                                         Capture{}, {});
  ASSERT_TRUE(id);
  ASSERT_TRUE(wait_until([&] { return os::exists(started); }));
  ASSERT_EQ(job(*id)->status, JobStatus::Succeeded);

  EXPECT_TRUE(ring_offers(*id, "merge"));
  EXPECT_TRUE(ring_offers(*id, "yeet"));
  MergeOutcome out = merge(*id);
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(out.failure, "it has just ended and its work is still being committed");
  Status yeeted = yeet(*id);
  ASSERT_FALSE(yeeted);
  EXPECT_EQ(yeeted.error(), out.failure);
  EXPECT_TRUE(os::exists(job(*id)->dir + "/made.txt"));
  EXPECT_EQ(git_text({"status", "--porcelain"}), "");

  open_gate.reset();
  finished(*id);
  EXPECT_EQ(job(*id)->output.text().find("couldn't commit"), std::string::npos) << job(*id)->output.text();
  out = merge(*id);
  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "made.txt\n");
}

// The job branched from feature-a; the user went back to main. Only the job's
// own change is staged, not feature-a's commit. A change that does not apply
// to main leaves the checkout and the worktree as they were.
TEST_F(WorktreeSafety, MergeAfterABranchSwitchStagesOnlyTheJobsChanges) {
  git({"checkout", "-q", "-b", "feature-a"});
  put("feature.txt", "a's own\n");
  git({"add", "-A"});
  git({"commit", "-q", "-m", "feature a"});
  const auto [id, wt, job] = worktree_job("On feature a");
  const auto [bad_id, bad_wt, bad] = worktree_job("Edits feature a");
  put("job.txt", "the job's\n", wt.path);
  put("a.txt", "one\nTWO\nthree\n", wt.path);
  put("feature.txt", "a's own, edited\n", bad_wt.path);
  git({"checkout", "-q", "main"});
  put("b.txt", "the user's edit\n");

  MergeOutcome failed = merge(bad_id);
  EXPECT_EQ(failed.kind, Kind::Failed);
  EXPECT_NE(failed.failure.find("don't apply cleanly"), std::string::npos) << failed.failure;
  EXPECT_EQ(git_text({"status", "--porcelain"}), " M b.txt\n");
  EXPECT_TRUE(os::exists(bad_wt.path));

  MergeOutcome out = merge(id);
  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-status"}), "M\ta.txt\nA\tjob.txt\n");
  EXPECT_FALSE(os::exists(project_.path + "/feature.txt"));
  EXPECT_EQ(text_of("b.txt"), "the user's edit\n");
  EXPECT_FALSE(os::exists(wt.path));
}

// The user's own diff and apply settings shape what `git diff` prints and
// what `git apply` makes of it, and the job's changes go to the checkout on
// another branch as a patch: whatever they say, the job's lines arrive as
// they are, trailing white space included.
TEST_F(WorktreeSafety, MergeAfterABranchSwitchIgnoresTheUsersDiffSettings) {
  const std::string external = root_ + "/external-diff";
  put("external-diff", "#!/bin/sh\necho 'a diff of my own'\n", root_);
  ::chmod(external.c_str(), 0755);
  const std::vector<std::pair<std::string, std::string>> settings = {
      {"diff.noprefix", "true"},   {"diff.mnemonicPrefix", "true"}, {"color.diff", "always"},
      {"diff.external", external}, {"diff.relative", "true"},       {"diff.suppressBlankEmpty", "true"},
      {"diff.srcPrefix", "mine/"}, {"apply.whitespace", "fix"},     {"apply.whitespace", "error"},
      {"diff.context", "0"},
  };
  put(".gitattributes", "*.txt diff=shown\n");
  git({"config", "diff.shown.textconv", "tr a-z A-Z <"});
  git({"add", "-A"});
  git({"commit", "-q", "-m", "attributes"});
  for (std::size_t i = 0; i < settings.size(); ++i) {
    const auto& [key, value] = settings[i];
    SCOPED_TRACE(key + "=" + value);
    git({"checkout", "-q", "-b", "side-" + std::to_string(i)});
    git({"commit", "-q", "--allow-empty", "-m", "side"});
    const auto [id, wt, job] = worktree_job("Edits " + key);
    put("a.txt", "one \n\nTWO\t\nthree\n", wt.path);
    git({"checkout", "-q", "main"});
    git({"config", key, value});
    MergeOutcome out = merge(id);
    git({"config", "--unset", key});
    ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
    EXPECT_EQ(git_text({"diff", "--cached", "--name-status"}), "M\ta.txt\n");
    EXPECT_EQ(text_of("a.txt"), "one \n\nTWO\t\nthree\n");
    git({"reset", "-q", "--hard"});
  }
}

// .pelk/out stays out of the job's commit and the staged changes; the merge
// carries it into the checkout's .pelk/out, keeping the checkout's file of a
// clashing name beside the job's newer one. The logs folder ignores itself.
TEST_F(WorktreeSafety, OutputsAreCarriedOverButNeverStaged) {
  const auto [id, wt, job] = worktree_job("Shoot");
  put("a.txt", "one\nTWO\nthree\n", wt.path);
  put(".pelk/out/shots/screen.png", "PNG", wt.path);
  put(".pelk/out/shots/mine.png", "the user's own");
  put(".pelk/out/shots/mine.png", "the job's", wt.path);

  MergeOutcome out = merge(id);

  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
  EXPECT_EQ(text_of(".pelk/out/shots/screen.png"), "PNG");
  EXPECT_EQ(text_of(".pelk/out/shots/mine.png"), "the job's");
  EXPECT_EQ(text_of(".pelk/out/shots/mine.png.~1~"), "the user's own");

  ASSERT_TRUE(os::create_dirs(log_folder(project_)));
  CreatedLog log = create_log(log_folder(project_), "x.log", "head\n");
  ASSERT_TRUE(log.created);
  EXPECT_EQ(git_text({"status", "--porcelain", "--", ".pelk/out/logs"}), "");
}

// The job's commit itself leaves .pelk/out out.
TEST_F(WorktreeSafety, TheJobsCommitLeavesItsOutputsOut) {
  const auto [id, wt, job] = worktree_job("Shoot");
  put("a.txt", "one\nTWO\nthree\n", wt.path);
  put(".pelk/out/shots/screen.png", "PNG", wt.path);
  WorktreeCommit done = commit_worktree(wt, "pelk: Shoot");
  EXPECT_FALSE(done.failure);
  EXPECT_EQ(git_text({"show", "--name-only", "--format=", wt.branch}), "a.txt\n");
}

// An untracked file past the byte cap is named with its size and the command
// that shows it, not diffed.
TEST_F(WorktreeSafety, AHugeUntrackedFileIsOnlyNamedInTheDiff) {
  put("small.txt", "small\n");
  put("huge.log", std::string(8 * 1024 * 1024, 'x') + "\n");
  std::string text = checkout_diff_text(project_.path, std::nullopt);
  EXPECT_LT(text.size(), 4096u);
  EXPECT_NE(text.find("diff --git a/huge.log b/huge.log\nnew file of 8.0 MB, too big to show here: git -C " +
                      project_.path + " diff --no-index -- /dev/null huge.log\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("+small"), std::string::npos);
}

}  // namespace
}  // namespace pelk
