// Merge and yeet never lose work: a worktree another job still uses, a racer
// still running, a terminal still open on uncommitted changes, a checkout on
// another branch, and the program's own output folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "app_test_support.hpp"
#include "commands/viewer.hpp"
#include "commands/worktree_actions.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "jobs/job_log.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"
#include "page_records/job_action_ring.hpp"

namespace pelk {
namespace {

using testing_commands::GitBed;
using Kind = MergeOutcome::Kind;

class WorktreeSafety : public GitBed {
 protected:
  MergeOutcome merge(const Uuid& id) { return merge_job(*app_, *state_->jobs, id); }
  Status yeet(const Uuid& id) { return yeet_job(*app_, *state_->jobs, id); }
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
};

// A follow-up step running in the finished job's worktree, or waiting for its
// yes: neither merge nor yeet is offered or done, and nothing is removed.
// Once the step is over, the merge goes through and settles both.
TEST_F(WorktreeSafety, AWorktreeInUseByAFollowUpStepStays) {
  const auto [id, wt, job] = worktree_job("First");
  put("first.txt", "1\n", wt.path);
  Job& step = step_in(job, JobStatus::Running);
  const Uuid step_id = step.id;
  put("second.txt", "2\n", wt.path);

  EXPECT_FALSE(ring_offers(id, "merge"));
  EXPECT_FALSE(ring_offers(id, "yeet"));
  MergeOutcome out = merge(id);
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_NE(out.failure.find("follow-up step"), std::string::npos) << out.failure;
  Status yeeted = yeet(id);
  ASSERT_FALSE(yeeted);
  EXPECT_NE(yeeted.error().find("follow-up step"), std::string::npos);
  EXPECT_TRUE(os::exists(wt.path + "/second.txt"));
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "");

  set_status(step_id, JobStatus::Succeeded);
  state_->jobs->with_jobs([&](JobTable& t) {
    t.pending[os::new_uuid()] = PendingStep{Recipe{}, "again? fr?", step_id};
  });
  EXPECT_FALSE(ring_offers(id, "merge"));
  EXPECT_EQ(merge(id).kind, Kind::Failed);
  EXPECT_TRUE(os::exists(wt.path));

  state_->jobs->with_jobs([](JobTable& t) { t.pending.clear(); });
  // The step succeeded with one more to follow, not started yet.
  state_->jobs->with_jobs([](JobTable& t) { t.jobs.front().then = {Recipe{}}; });
  EXPECT_FALSE(ring_offers(id, "merge"));
  EXPECT_EQ(merge(id).kind, Kind::Failed);
  step_in(job, JobStatus::Succeeded);  // the last step, done: the chain was handed on
  EXPECT_TRUE(ring_offers(id, "merge"));
  out = merge(id);
  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "first.txt\nsecond.txt\n");
  EXPECT_TRUE(listed(step_id).settled) << "the step's record of the same worktree is settled too";
}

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

// A job opened in a terminal: while its worktree has uncommitted changes,
// merge and yeet refuse and leave everything; once clean, yeet goes ahead.
TEST_F(WorktreeSafety, ATerminalJobWithUncommittedWorkIsRefused) {
  const auto [id, wt, job] = worktree_job("Hands on");
  set_status(id, JobStatus::InTerminal);
  put("typing.txt", "half done\n", wt.path);

  MergeOutcome out = merge(id);
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(out.failure, kTerminalWork);
  Status yeeted = yeet(id);
  ASSERT_FALSE(yeeted);
  EXPECT_EQ(yeeted.error(), kTerminalWork);
  EXPECT_EQ(text_of("typing.txt", wt.path), "half done\n");
  EXPECT_EQ(git_text({"status", "--porcelain"}), "");

  git({"add", "-A"}, wt.path);
  git({"commit", "-q", "-m", "done"}, wt.path);
  EXPECT_TRUE(yeet(id));
  EXPECT_FALSE(os::exists(wt.path));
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

// .pelk/out stays out of the job's commit and the staged changes; the merge
// carries it into the checkout's .pelk/out. The logs folder ignores itself.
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
  EXPECT_EQ(text_of(".pelk/out/shots/mine.png"), "the user's own");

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
