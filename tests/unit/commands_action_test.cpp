// The program's own slice actions, verb by verb and situation by situation,
// over a headless app whose project is a real repository.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/wheel.hpp"
#include "base/text.hpp"
#include "commands/pelk_action.hpp"
#include "commands/viewer.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "jobs/launch.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"

namespace pelk {
namespace {

using testing_commands::GitBed;
using testing_commands::upper;
using testing_jobs::wait_until;
using Then = ActionResult::Then;
namespace headless = shell::headless;

class CommandsAction : public GitBed {
 protected:
  void SetUp() override {
    GitBed::SetUp();
    // A stand-in editor, first on the tool path, that says what it opened.
    ASSERT_TRUE(os::write_file_atomic(
        bin_ + "/cursor",
        "#!/bin/sh\nprintf '%s' \"$1\" > \"$HOME/opened.tmp\" && mv \"$HOME/opened.tmp\" \"$HOME/opened\"\n"));
    ::chmod((bin_ + "/cursor").c_str(), 0755);
  }
  void make_current() {
    with_inner(*state_, [&](WheelSession& in) { in.project = project_; });
  }
  // The answer as a word ("close", "stay", "push <id> <slices>") or the rejection.
  std::string act(const std::string& run) {
    Result<ActionResult> r = pelk_action(*state_, run, current_summon(*state_));
    if (!r) return "error: " + r.error();
    switch (r->then) {
      case Then::Close:
        return "close";
      case Then::Stay:
        return "stay";
      case Then::Push:
        return fmt::format("push {} {}", r->served ? hyphenated(*r->served) : "-", r->slices.size());
    }
    return "?";
  }
  // What the action did that a user sees, in order: windows, the file
  // manager, the clipboard, notifications, and the dismissal.
  std::vector<std::string> effects() {
    std::vector<std::string> seen;
    for (const headless::Entry& e : headless::log(*app_)) {
      if (e.op == "page_window")
        seen.push_back("viewer " + e.args.at(1) + " | " + e.args.at(2));
      else if (e.op == "reveal")
        seen.push_back("reveal " + e.args.at(0));
      else if (e.op == "clipboard")
        seen.push_back("clipboard " + e.args.at(0));
      else if (e.op == "notify")
        seen.push_back("notify " + e.args.at(0) + " | " + e.args.at(1));
      else if (e.op == "emit" && e.args.at(0) == "dismiss")
        seen.push_back("dismiss");
    }
    headless::clear_log(*app_);
    return seen;
  }
};

// Every verb against a listed job (its id in each of the four text forms), a
// job that is not listed, an argument that is no id, with and without a
// project.
TEST_F(CommandsAction, VerbsBySituation) {
  Job& listed = checkout_job("Listed");
  listed.output = "some output";
  const std::string id = hyphenated(listed.id);
  const std::string gone = hyphenated(os::new_uuid());
  const std::string p = project_.path;
  const std::string enc_p = viewer_page_url("diff", "tree:" + p);
  const std::string enc_id = viewer_page_url("log", id);
  struct Row {
    std::string run;
    bool project;
    std::string answer;
    std::vector<std::string> effects;
  };
  const std::vector<Row> rows = {
      {"job:" + id, true, "push " + id + " 3", {}},
      {"job:" + upper(simple(listed.id)), false, "push " + id + " 3", {}},
      {"job:{" + upper(id) + "}", false, "push " + id + " 3", {}},
      {"job:urn:uuid:" + id, false, "push " + id + " 3", {}},
      {"job:" + gone, true, "error: that job's gone", {}},
      {"job:nope", true, "error: that job's gone", {}},
      {"job", true, "error: that job's gone", {}},
      {"log:" + upper(id), false, "close", {"viewer " + enc_id + " | pelk · log", "dismiss"}},
      {"log:" + gone, false, "close", {"viewer " + viewer_page_url("log", gone) + " | pelk · log", "dismiss"}},
      {"log:nope", false, "close", {"dismiss"}},
      {"diff:tree", true, "close", {"viewer " + enc_p + " | pelk · what changed", "dismiss"}},
      {"diff:tree", false, "stay", {}},
      {"diff:TREE", true, "stay", {}},
      {"diff:" + id,
       false,
       "close",
       {"viewer " + viewer_page_url("diff", "job:" + id) + " | pelk · what changed", "dismiss"}},
      {"diff:" + gone, true, "stay", {}},
      {"diff", true, "stay", {}},
      {"stop:" + id, true, "close", {"dismiss"}},
      {"yeet:" + gone, false, "close", {"notify yeeted | its worktree and branch are gone.", "dismiss"}},
      {"yeet:nope", false, "close", {"dismiss"}},
      {"merge:" + id, false, "close", {"dismiss"}},
      {"merge:" + gone, false, "close", {"dismiss"}},
      {"again:" + gone, true, "close", {"dismiss"}},
      {"resume:" + gone, true, "close", {"dismiss"}},
      {"outputs:" + id, false, "close", {"reveal " + p, "dismiss"}},
      {"outputs:" + gone, false, "close", {"dismiss"}},
      {"reveal", true, "close", {"reveal " + p, "dismiss"}},
      {"reveal:anything:at all", true, "close", {"reveal " + p, "dismiss"}},
      {"reveal", false, "close", {"dismiss"}},
      {"copy-path", true, "close", {"clipboard " + p, "notify path copied | " + p, "dismiss"}},
      {"copy-path", false, "close", {"dismiss"}},
      {"editor", false, "close", {"dismiss"}},
      {"edit-wheel", false, "close", {"dismiss"}},
      {"step:" + gone, true, "close", {"dismiss"}},
      {"", true, "stay", {}},
      {"Job:" + id, true, "stay", {}},
      {"nope:" + id, true, "stay", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.run + (row.project ? " (project)" : " (no project)"));
    with_inner(*state_,
               [&](WheelSession& in) { in.project = row.project ? std::optional<Project>(project_) : std::nullopt; });
    headless::clear_log(*app_);
    EXPECT_EQ(act(row.run), row.answer);
    EXPECT_EQ(effects(), row.effects);
  }
  EXPECT_FALSE(os::exists(project_.path + "/.pelk.yml")) << "edit-wheel without a project writes nothing";
  EXPECT_FALSE(os::exists(home_ + "/opened"));
}

TEST_F(CommandsAction, ProjectVerbsOpenTheEditorAndTheWheelFile) {
  make_current();
  EXPECT_EQ(act("edit-wheel"), "close");
  EXPECT_TRUE(wait_until([&] { return os::exists(home_ + "/opened"); }));
  EXPECT_EQ(read(home_ + "/opened"), project_.path + "/.pelk.yml");
  EXPECT_TRUE(os::is_file(project_.path + "/.pelk.yml"));

  ::unlink((home_ + "/opened").c_str());
  EXPECT_EQ(act("editor"), "close");
  EXPECT_TRUE(wait_until([&] { return os::exists(home_ + "/opened"); }));
  EXPECT_EQ(read(home_ + "/opened"), project_.path);

  // No editor anywhere on the tool path.
  ::unlink((bin_ + "/cursor").c_str());
  set_env("PATH", root_ + "/nothing");
  headless::clear_log(*app_);
  EXPECT_EQ(act("editor"), "close");
  EXPECT_EQ(effects(),
            (std::vector<std::string>{"notify no editor found | install cursor, vs code or zed", "dismiss"}));
}

TEST_F(CommandsAction, OutputsShowsTheJobsOutputFolderWhenThereIsOne) {
  Job& job = checkout_job("Job");
  const std::string id = hyphenated(job.id);
  put(".pelk/out/logs/x.log", "x");
  act("outputs:" + id);
  EXPECT_EQ(effects().front(), "reveal " + project_.path + "/.pelk/out");
}

TEST_F(CommandsAction, MergeTellsWhatHappened) {
  Job& ok = worktree_job("Good").job;
  const std::string ok_id = hyphenated(ok.id);
  put("x.txt", "x\n", ok.worktree->path);
  Job& bad = worktree_job("Bad").job;
  const std::string bad_id = hyphenated(bad.id);
  put("a.txt", "worktree\n", bad.worktree->path);
  put("a.txt", "checkout\n");
  git({"commit", "-q", "-am", "mine"});

  EXPECT_EQ(act("merge:" + ok_id), "close");
  EXPECT_EQ(effects(),
            (std::vector<std::string>{
                "notify merged ✦ | the changes are staged in your checkout. commit when you're happy.", "dismiss"}));
  // The first merge's changes are staged and the checkout moved on: git
  // refuses a real merge over staged changes.
  EXPECT_EQ(act("merge:" + bad_id), "close");
  std::vector<std::string> seen = effects();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].rfind("notify couldn't merge | error: Your local changes", 0), 0u) << seen[0];
}

// A worktree that git refuses to remove (locked): the merge stages the work
// and says where the worktree stayed, never a plain "merged ✦"; the yeet says
// it failed and leaves the job as it was.
TEST_F(CommandsAction, MergeAndYeetSayWhenAWorktreeStays) {
  Job& merged = worktree_job("Locked").job;
  const Uuid merged_id = merged.id;
  const Worktree merged_wt = *merged.worktree;
  put("x.txt", "x\n", merged_wt.path);
  Job& yeeted = worktree_job("Locked Too").job;
  const Uuid yeeted_id = yeeted.id;
  const Worktree yeeted_wt = *yeeted.worktree;
  git({"worktree", "lock", "--", merged_wt.path});
  git({"worktree", "lock", "--", yeeted_wt.path});

  EXPECT_EQ(act("merge:" + hyphenated(merged_id)), "close");
  std::vector<std::string> seen = effects();
  ASSERT_EQ(seen.size(), 2u);
  const std::string told =
      "notify merged, but not cleaned up | the changes are staged in your checkout. "
      "its worktree is still at " +
      merged_wt.path + " (fatal: ";
  EXPECT_EQ(seen[0].rfind(told, 0), 0u) << seen[0];
  EXPECT_NE(seen[0].find("locked"), std::string::npos) << seen[0];
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "x.txt\n");
  EXPECT_TRUE(find_job(*state_->jobs, merged_id)->settled);

  EXPECT_EQ(act("yeet:" + hyphenated(yeeted_id)), "close");
  seen = effects();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].rfind("notify couldn't yeet | its worktree couldn't be removed: fatal: ", 0), 0u) << seen[0];
  EXPECT_TRUE(os::is_dir(yeeted_wt.path));
  EXPECT_FALSE(find_job(*state_->jobs, yeeted_id)->settled);
}

// git removes a worktree's files up to the first it cannot (a folder the user
// may not read, a read-only folder as Go leaves its module cache), then drops
// the worktree's own git directory all the same: what is left is no worktree
// any more. The yeet is done, says what stays and why, and the job is settled,
// never left with merge and yeet slices that would refuse it for good over
// a .git that is gone. Root removes everything: the test needs a user
// without that power.
TEST_F(CommandsAction, AYeetThatGitDoesOnlyInPartSaysWhatStays) {
  if (::geteuid() == 0) GTEST_SKIP() << "root removes every folder";
  struct Case {
    const char* name;
    unsigned mode;  // of the folder data/pg, which holds a file
    const char* why;
  };
  const Case cases[] = {
      {"a folder no one may read", 0000, "(pelk can't read data/pg/ in it)."},
      {"a read-only folder", 0555, "(error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job& job = worktree_job("Db").job;
    const Uuid id = job.id;
    const Worktree wt = *job.worktree;
    put("data/pg/1", "the database's\n", wt.path);
    const std::string folder = wt.path + "/data/pg";
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    headless::clear_log(*app_);

    EXPECT_EQ(act("yeet:" + hyphenated(id)), "close");

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    std::vector<std::string> seen = effects();
    ASSERT_EQ(seen.size(), 2u);
    const std::string told = "notify yeeted, but not cleaned up | its worktree is still at " + wt.path + " ";
    EXPECT_TRUE(seen[0].starts_with(told + c.why)) << seen[0];
    EXPECT_TRUE(find_job(*state_->jobs, id)->settled);
    EXPECT_EQ(text_of("data/pg/1", wt.path), "the database's\n");
    std::filesystem::remove_all(wt.path);
  }
}

// A step confirmed once runs after its job; the same step again finds
// nothing and sends no event.
TEST_F(CommandsAction, ConfirmingAPendingStepRunsItOnce) {
  Job& done = checkout_job("First");
  done.agents = agents("fake", "fake-agent --say next --exit 0");
  const Uuid first = done.id;
  Uuid key = os::new_uuid(), orphan = os::new_uuid();
  state_->jobs->with_jobs([&](JobTable& t) {
    t.pending[key] = PendingStep{recipe("Next", "fake", "go"), "next? fr?", first};
    t.pending[orphan] = PendingStep{recipe("Lost", "fake", "go"), "lost? fr?", os::new_uuid()};
  });

  EXPECT_EQ(act("step:" + hyphenated(key)), "close");
  ASSERT_TRUE(wait_until([&] { return jobs().size() == 2; }));
  Job next = finished(jobs().front().id);
  EXPECT_EQ(next.title, "Next");
  EXPECT_EQ(next.status, JobStatus::Succeeded);
  settle();
  std::size_t events = jobs_events();

  EXPECT_EQ(act("step:" + hyphenated(key)), "close");
  EXPECT_EQ(jobs_events(), events) << "nothing pending: no event";

  // A step whose job was cleared: removed, announced, not run.
  EXPECT_EQ(act("step:" + hyphenated(orphan)), "close");
  EXPECT_EQ(jobs_events(), events + 1);
  EXPECT_EQ(jobs().size(), 2u);
  EXPECT_TRUE(state_->jobs->with_jobs([](JobTable& t) { return t.pending.empty(); }));
}

// A rerun: a new worktree for a worktree job (no base), the checkout with its
// base otherwise; the same prompt, never in the old race.
TEST_F(CommandsAction, AgainRunsTheJobOnceMoreAsANewJob) {
  const AgentTable table = agents("fake", "fake-agent --say again --exit 0");
  Job& wt_job = worktree_job("Worked", os::new_uuid()).job;
  wt_job.agent_spec = table.at("fake");
  wt_job.prompt = "the {expanded} prompt";
  const Uuid wt_id = wt_job.id;
  const Worktree old_wt = *wt_job.worktree;

  EXPECT_EQ(act("again:" + hyphenated(wt_id)), "close");
  Job rerun = finished(jobs().front().id);
  EXPECT_NE(rerun.id, wt_id);
  EXPECT_EQ(rerun.title, "Worked");
  EXPECT_EQ(rerun.prompt, "the {expanded} prompt");
  ASSERT_TRUE(rerun.worktree);
  EXPECT_NE(rerun.worktree->path, old_wt.path);
  EXPECT_NE(rerun.worktree->branch.find("pelk/again-"), std::string::npos);
  EXPECT_FALSE(rerun.base);
  EXPECT_FALSE(rerun.race);
  EXPECT_EQ(rerun.status, JobStatus::Succeeded) << rerun.output.text();

  // The project is no repository any more: the rerun runs in its folder.
  settle();  // the rerun's waiter has committed its worktree
  std::filesystem::remove_all(project_.path + "/.git");
  EXPECT_EQ(act("again:" + hyphenated(wt_id)), "close");
  Job plain = finished(jobs().front().id);
  EXPECT_FALSE(plain.worktree);
  EXPECT_EQ(plain.dir, project_.path);
  EXPECT_FALSE(plain.base);
  settle();
}

TEST_F(CommandsAction, StopEndsARunningJob) {
  make_current();
  auto id = launch_recipe(*state_, recipe("Slow", "fake", "x"), project_, agents("fake", "fake-agent --sleep 60"),
                          Capture{}, {});
  ASSERT_TRUE(id);
  ASSERT_TRUE(
      wait_until([&] { return state_->jobs->with_jobs([&](JobTable& t) { return t.running.count(*id) == 1; }); }));
  EXPECT_EQ(act("stop:" + hyphenated(*id)), "close");
  Job j = finished(*id);
  EXPECT_EQ(j.exit_code, 137);
  settle();
}

TEST_F(CommandsAction, ResumeQuotesTheSessionId) {
  EXPECT_EQ(resume_command(std::nullopt), "claude --continue");
  EXPECT_EQ(resume_command("abc-123"), "claude --resume 'abc-123'");
  EXPECT_EQ(resume_command("x'; rm -rf ~; '"), "claude --resume 'x'\\''; rm -rf ~; '\\'''");
}

}  // namespace
}  // namespace pelk
