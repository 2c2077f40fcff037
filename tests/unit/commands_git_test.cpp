// Merge, yeet and the diffs of checkouts on real temporary repositories.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <regex>

#include "base/text.hpp"
#include "commands/viewer.hpp"
#include "commands/worktree_actions.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"

namespace pelk {
namespace {

using testing_commands::GitBed;
using testing_commands::upper;
using Kind = MergeOutcome::Kind;

class CommandsGit : public GitBed {
 protected:
  MergeOutcome merge(const Uuid& id) { return merge_job(*app_, *state_->jobs, id); }
  Job listed(const Uuid& id) { return find_job(*state_->jobs, id).value_or(Job{}); }
};

TEST_F(CommandsGit, MergeStagesTheWorkAndThrowsTheWorktreeAway) {
  const auto [id, wt, job] = worktree_job("Tidy up");
  put("a.txt", "one\nTWO\nthree\n", wt.path);  // left uncommitted by the agent
  put("new.txt", "fresh\n", wt.path);
  put("b.txt", "b, edited by the user\n");  // the user's own unstaged edit elsewhere

  MergeOutcome out = merge(id);

  EXPECT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-status"}), "M\ta.txt\nA\tnew.txt\n");
  EXPECT_EQ(git_text({"rev-list", "--count", "HEAD"}), "1\n") << "staged, not committed";
  EXPECT_EQ(text_of("b.txt"), "b, edited by the user\n");
  EXPECT_FALSE(os::exists(wt.path));
  EXPECT_FALSE(branch_exists(wt.branch));
  EXPECT_TRUE(listed(id).settled);
  EXPECT_TRUE(listed(id).merged);
  EXPECT_EQ(jobs_events(), 1u);
}

// A squash merge that conflicts: the checkout keeps exactly what it had, the
// user's unrelated unstaged edit included; the job keeps its worktree.
TEST_F(CommandsGit, ConflictingMergeLeavesTheCheckoutAsItWas) {
  const auto [id, wt, job] = worktree_job("Rename");
  put("a.txt", "one\nworktree\nthree\n", wt.path);
  put("a.txt", "one\ncheckout\nthree\n");
  git({"commit", "-q", "-am", "mine"});
  put("b.txt", "b, edited by the user\n");

  MergeOutcome out = merge(id);

  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(out.failure, "its changes conflict with your checkout, which was left as it was: a.txt");
  EXPECT_EQ(git_text({"ls-files", "-u"}), "");
  EXPECT_EQ(git_text({"status", "--porcelain"}), " M b.txt\n");
  EXPECT_EQ(text_of("a.txt"), "one\ncheckout\nthree\n");
  EXPECT_TRUE(os::exists(wt.path));
  EXPECT_TRUE(branch_exists(wt.branch));
  EXPECT_FALSE(listed(id).settled);
  EXPECT_EQ(jobs_events(), 0u);
}

// The user's own merge settings shape what `git merge --squash` does, and
// none of them may change what the merge of a job does to the checkout:
// one that forbids a squash or a merge that isn't a fast-forward, one that
// wants signed commits (the job's never are), one that stashes the user's
// unrelated edit away, one that stages a conflict's recorded resolution.
TEST_F(CommandsGit, SquashMergeIgnoresTheUsersMergeSettings) {
  const std::string start = git_text({"rev-parse", "HEAD"}).substr(0, 40);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;
    bool conflict;  // the checkout changed the job's line since, else a file of its own
  };
  const Case cases[] = {
      {"merge.ff = false", {{"merge.ff", "false"}}, false},
      {"merge.ff = only", {{"merge.ff", "only"}}, false},
      {"the branch's own merge options", {{"branch.main.mergeOptions", "--no-ff"}}, false},
      {"merge.verifySignatures", {{"merge.verifySignatures", "true"}}, false},
      {"merge.autoStash", {{"merge.autoStash", "true"}}, false},
      {"merge.autoStash, a conflict", {{"merge.autoStash", "true"}}, true},
      {"a recorded resolution staged by rerere", {{"rerere.enabled", "true"}, {"rerere.autoUpdate", "true"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    git({"reset", "-q", "--hard", start});
    git({"stash", "clear"});
    const auto [id, wt, job] = worktree_job("Edit");
    put("a.txt", "one\nworktree\nthree\n", wt.path);
    git({"commit", "-q", "-am", "work"}, wt.path);
    if (c.conflict) {
      put("a.txt", "one\ncheckout\nthree\n");
      git({"commit", "-q", "-am", "mine"});
    } else {
      put("c.txt", "moved on\n");
      git({"add", "c.txt"});
      git({"commit", "-q", "-m", "moved on"});
    }
    for (const auto& [key, value] : c.settings) git({"config", key, value});
    // A resolution of this very conflict, recorded by a merge of the user's.
    if (c.settings.front().first == "rerere.enabled") {
      EXPECT_FALSE(run_git({"merge", "-q", wt.branch}, project_.path).ok);
      put("a.txt", "one\nresolved\nthree\n");
      git({"add", "a.txt"});
      git({"commit", "-q", "--no-edit"});
      git({"reset", "-q", "--hard", "HEAD~1"});
    }
    put("b.txt", "b, edited by the user\n");

    MergeOutcome out = merge(id);

    for (const auto& [key, value] : c.settings) git({"config", "--unset", key});
    EXPECT_EQ(text_of("b.txt"), "b, edited by the user\n");
    EXPECT_EQ(git_text({"stash", "list"}), "");
    if (c.conflict) {
      EXPECT_EQ(out.failure, "its changes conflict with your checkout, which was left as it was: a.txt");
      EXPECT_EQ(git_text({"status", "--porcelain"}), " M b.txt\n");
      EXPECT_EQ(text_of("a.txt"), "one\ncheckout\nthree\n");
      EXPECT_FALSE(listed(id).settled);
      continue;
    }
    EXPECT_EQ(out.kind, Kind::Merged) << out.failure;
    EXPECT_EQ(git_text({"status", "--porcelain"}), "M  a.txt\n M b.txt\n");
    EXPECT_EQ(text_of("a.txt"), "one\nworktree\nthree\n");
  }
}

TEST_F(CommandsGit, MergeRefusedByLocalChangesKeepsThemAndTellsGitsReason) {
  const auto [id, wt, job] = worktree_job("Edit");
  put("a.txt", "one\nworktree\nthree\n", wt.path);
  put("a.txt", "one\nunsaved work\nthree\n");

  MergeOutcome out = merge(id);

  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_NE(out.failure.find("would be overwritten"), std::string::npos) << out.failure;
  EXPECT_EQ(text_of("a.txt"), "one\nunsaved work\nthree\n");
  EXPECT_FALSE(listed(id).settled);
}

// A commit that a hook refuses leaves work outside the branch: merging the
// branch and removing the worktree would lose it.
TEST_F(CommandsGit, MergeAfterARefusedCommitChangesNothing) {
  const auto [id, wt, job] = worktree_job("Edit");
  put("a.txt", "one\nworktree\nthree\n", wt.path);
  put(".git/hooks/pre-commit", "#!/bin/sh\nexit 1\n");
  ::chmod((project_.path + "/.git/hooks/pre-commit").c_str(), 0755);

  MergeOutcome out = merge(id);

  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_EQ(out.failure, kUncommittedWork);
  EXPECT_EQ(text_of("a.txt", wt.path), "one\nworktree\nthree\n");
  EXPECT_EQ(git_text({"status", "--porcelain"}), "");
  EXPECT_TRUE(branch_exists(wt.branch));
  EXPECT_FALSE(listed(id).settled);
}

// The user is in the middle of a conflicted merge or rebase of their own: it
// must survive ours, unmerged entries and git's own state included.
TEST_F(CommandsGit, MergeNeverEndsTheUsersOwnConflicts) {
  const auto [id, wt, job] = worktree_job("Edit");
  put("new.txt", "from the job\n", wt.path);
  git({"checkout", "-q", "-b", "side"});
  put("a.txt", "one\nside\nthree\n");
  git({"commit", "-q", "-am", "side"});
  git({"checkout", "-q", "main"});
  put("a.txt", "one\nmain\nthree\n");
  git({"commit", "-q", "-am", "main"});
  struct Way {
    std::vector<std::string> start, state, end;
  };
  const std::vector<Way> ways = {
      {{"merge", "side"}, {"rev-parse", "-q", "--verify", "MERGE_HEAD"}, {"merge", "--abort"}},
      {{"rebase", "side"}, {"rev-parse", "-q", "--verify", "REBASE_HEAD"}, {"rebase", "--abort"}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.start.at(0));
    EXPECT_FALSE(run_git(way.start, project_.path).ok);
    std::string unmerged = git_text({"ls-files", "-u"});
    ASSERT_NE(unmerged, "");

    MergeOutcome out = merge(id);

    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_EQ(git_text({"ls-files", "-u"}), unmerged);
    EXPECT_TRUE(run_git(way.state, project_.path).ok);
    EXPECT_NE(text_of("a.txt").find("<<<<<<<"), std::string::npos);
    git(way.end);
  }
  EXPECT_FALSE(listed(id).settled);
}

TEST_F(CommandsGit, MergeOfABranchDeletedByHandTellsGitsReason) {
  const auto [id, wt, job] = worktree_job("Edit");
  git({"worktree", "remove", "--force", wt.path});
  git({"branch", "-D", wt.branch});

  MergeOutcome out = merge(id);

  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_NE(out.failure.find(wt.branch), std::string::npos) << out.failure;
  EXPECT_EQ(git_text({"status", "--porcelain"}), "");
  EXPECT_FALSE(listed(id).settled);
}

// The worktree's folder was deleted by hand: what its branch holds is merged.
TEST_F(CommandsGit, MergeOfAVanishedWorktreeTakesItsBranch) {
  const auto [id, wt, job] = worktree_job("Edit");
  put("kept.txt", "committed\n", wt.path);
  git({"add", "-A"}, wt.path);
  git({"commit", "-q", "-m", "work"}, wt.path);
  std::filesystem::remove_all(wt.path);

  MergeOutcome out = merge(id);

  EXPECT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "kept.txt\n");
  EXPECT_FALSE(branch_exists(wt.branch));
  EXPECT_TRUE(listed(id).settled);
}

TEST_F(CommandsGit, NothingToMergeRunsNoGit) {
  const Uuid plain = checkout_job("Plain").id;
  Job& done = worktree_job("Done").job;
  done.settled = true;
  const Uuid settled = done.id;
  const std::string branch = done.worktree->branch;
  for (const Uuid& id : {plain, settled, os::new_uuid()}) {
    MergeOutcome out = merge(id);
    EXPECT_EQ(out.kind, Kind::NothingToMerge);
  }
  EXPECT_TRUE(branch_exists(branch)) << "a settled job's record is not acted on again";
  EXPECT_EQ(jobs_events(), 0u);
}

// Merging one racer decides the race: the others that are not settled yet
// lose their worktrees and branches and are settled, not merged. A racer
// yeeted before and a job of no race are left alone.
TEST_F(CommandsGit, MergingARacerSettlesItsSiblings) {
  Uuid race = os::new_uuid();
  const auto [loser_id, loser_wt, loser] = worktree_job("race · b", race);
  const auto [yeeted_id, yeeted_wt, yeeted] = worktree_job("race · c", race);
  ASSERT_TRUE(yeet_job(*app_, *state_->jobs, yeeted_id));
  const auto [other_id, other_wt, other] = worktree_job("Other");
  const auto [winner_id, winner_wt, winner] = worktree_job("race · a", race);
  put("won.txt", "a\n", winner_wt.path);
  put("lost.txt", "b\n", loser_wt.path);

  MergeOutcome out = merge(winner_id);

  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "won.txt\n");
  EXPECT_FALSE(os::exists(loser_wt.path));
  EXPECT_FALSE(branch_exists(loser_wt.branch));
  EXPECT_TRUE(listed(loser_id).settled);
  EXPECT_FALSE(listed(loser_id).merged);
  EXPECT_TRUE(listed(yeeted_id).settled);
  EXPECT_TRUE(os::exists(other_wt.path));
  EXPECT_FALSE(listed(other_id).settled);
}

TEST_F(CommandsGit, YeetThrowsTheWorktreeAwayOnlyForAWorktreeJob) {
  const auto [id, wt, job] = worktree_job("Edit");
  put("a.txt", "gone\n", wt.path);
  const Uuid plain = checkout_job("Plain").id;

  EXPECT_TRUE(yeet_job(*app_, *state_->jobs, plain));
  EXPECT_TRUE(yeet_job(*app_, *state_->jobs, os::new_uuid()));
  EXPECT_EQ(jobs_events(), 0u);
  EXPECT_FALSE(listed(plain).settled);

  EXPECT_TRUE(yeet_job(*app_, *state_->jobs, id));
  EXPECT_FALSE(os::exists(wt.path));
  EXPECT_FALSE(branch_exists(wt.branch));
  EXPECT_TRUE(listed(id).settled);
  EXPECT_FALSE(listed(id).merged);
  EXPECT_EQ(jobs_events(), 1u);
  EXPECT_EQ(text_of("a.txt"), "one\ntwo\nthree\n");
}

// ---- diffs --------------------------------------------------------------------

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Tracked changes first, then exactly 25 untracked files as new files in
// git's order, leaving out .pelk/ (which does not count). A file named like an
// option is only ever a path: nothing is written through it.
TEST_F(CommandsGit, CheckoutDiffShowsTrackedThenUntrackedFiles) {
  put("a.txt", "one\nTWO\nthree\n");
  put("victim.txt", "keep me\n");
  git({"add", "victim.txt"});
  git({"commit", "-q", "-m", "victim"});
  put(".pelk/out/logs/x.log", "log\n");
  put("--output=victim.txt", "option?\n");
  put("café.txt", "crème\n");
  put("HEAD", "a file named like the base\n");
  for (int i = 0; i < 30; ++i) put(fmt::format("u{:02}.txt", i), "u\n");

  std::string text = checkout_diff_text(project_.path, std::nullopt);

  EXPECT_EQ(text.rfind("diff --git a/a.txt b/a.txt\n", 0), 0u) << text;
  EXPECT_EQ(count(text, "new file mode"), 25u);
  EXPECT_EQ(count(text, ".pelk/"), 0u);
  EXPECT_NE(text.find("+++ b/--output=victim.txt"), std::string::npos);
  EXPECT_NE(text.find("+crème"), std::string::npos) << "a name outside ASCII is diffed too";
  EXPECT_NE(text.find("+++ b/HEAD"), std::string::npos);
  EXPECT_EQ(text_of("victim.txt"), "keep me\n");
  // git lists in byte order: "--output…", "HEAD", "café.txt", then u00…; the
  // cut falls after u21.
  EXPECT_NE(text.find("+++ b/u21.txt"), std::string::npos);
  EXPECT_EQ(text.find("u22.txt"), std::string::npos);
}

TEST_F(CommandsGit, ViewerTextOfDiffsAndLogs) {
  const Uuid clean_job = checkout_job("Clean").id;
  const std::string base = git_text({"rev-parse", "HEAD"}).substr(0, 40);
  put("b.txt", "changed\n");
  git({"commit", "-q", "-am", "later"});
  const Uuid based_job = checkout_job("Based", base).id;
  Job& wt_job = worktree_job("In a worktree").job;
  wt_job.output = "line one\nline two\n";
  const Uuid wt_id = wt_job.id;
  put("w.txt", "new in the worktree\n", wt_job.worktree->path);
  JobRegistry& r = *state_->jobs;

  EXPECT_EQ(viewer_text(r, "diff", "tree:" + project_.path), kCleanCheckout);
  EXPECT_EQ(viewer_text(r, "diff", "job:" + hyphenated(clean_job)), kJobChangedNothing) << "HEAD without a base";
  std::string since_base = viewer_text(r, "diff", "job:" + hyphenated(based_job));
  EXPECT_NE(since_base.find("+changed"), std::string::npos) << since_base;
  std::string in_worktree = viewer_text(r, "diff", "job:" + hyphenated(wt_id));
  EXPECT_NE(in_worktree.find("+new in the worktree"), std::string::npos) << in_worktree;

  put("a.txt", "edited\n");
  std::string tree = viewer_text(r, "diff", "tree:" + project_.path);
  EXPECT_EQ(tree.rfind("diff --git a/a.txt", 0), 0u) << tree;

  EXPECT_EQ(viewer_text(r, "log", "{" + upper(hyphenated(wt_id)) + "}"), "line one\nline two\n");
}

}  // namespace
}  // namespace pelk
