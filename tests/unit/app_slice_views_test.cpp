// Slice views: what the pages get for each recipe, and the `direct` event.
#include <gtest/gtest.h>

#include "base/uuid.hpp"
#include "config/default_wheels.hpp"
#include "os/os.hpp"
#include "page_records/slice_views.hpp"

namespace pelk {
namespace {

// Serialises the views, fails the test if writing fails, and returns the JSON text.
std::string json_of(const std::vector<SliceView>& views) {
  std::string out;
  EXPECT_TRUE(write_slice_views_json(views, out).ok());
  return out;
}

// The subtitle follows the agent. An empty agent reads like the default one, "local" reads as
// shell, "pelk" as instant and "race" as agents race, and any other name as "via <name>". The
// own-worktree mark is added when worktree is set.
TEST(AppSliceViews, SubtitlesInputAndAlerts) {
  JobRegistry jobs;
  struct Case {
    Recipe recipe;
    std::string subtitle;
    bool needs_input;
    bool alert;
  };
  Recipe no_agent;
  no_agent.name = "n";
  Recipe own_tree = make_recipe("w", "", "claude", "");
  own_tree.worktree = true;
  Recipe not_own = own_tree;
  not_own.worktree = false;
  Recipe asks = make_recipe("a", "", "codex", "");
  asks.ask = "";
  Recipe empty_children = make_recipe("e", "", "local", "");
  empty_children.children = std::vector<Recipe>{};
  // Input is needed for "{ask}" in a local run or for any set ask, even an empty one. Matching is
  // case-sensitive, so "Local" and "{Ask}" count as neither. A "step:" run raises the alert for
  // any agent. A job slice whose id matches no job, or is no UUID, shows no job state. An empty
  // children list does not make a group.
  for (const Case& c : {
           Case{no_agent, "via claude", false, false},
           Case{own_tree, "via claude \u00b7 own worktree", false, false},
           Case{not_own, "via claude", false, false},
           Case{make_recipe("l", "", "local", "ls {ask}"), "shell", true, false},
           Case{make_recipe("L", "", "Local", "ls {Ask}"), "via Local", false, false},
           Case{make_recipe("p", "", "pelk", "diff:tree"), "instant", false, false},
           Case{make_recipe("s", "", "pelk", "step:1234"), "needs a yes", false, true},
           Case{make_recipe("s2", "", "codex", "step:1234"), "via codex", false, true},
           Case{make_recipe("r", "", "race", ""), "agents race", false, false},
           Case{make_recipe("gone", "", "pelk", "job:" + hyphenated(os::new_uuid())), "instant", false, false},
           Case{make_recipe("bad", "", "pelk", "job:nope"), "instant", false, false},
           Case{asks, "via codex", true, false},
           Case{empty_children, "shell", false, false},
       }) {
    auto v = build_slice_views({c.recipe}, jobs);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].subtitle, c.subtitle) << c.recipe.name;
    EXPECT_EQ(v[0].needs_input, c.needs_input) << c.recipe.name;
    EXPECT_EQ(v[0].alert, c.alert) << c.recipe.name;
    EXPECT_FALSE(v[0].job_status) << c.recipe.name;
    EXPECT_EQ(v[0].recipe, c.recipe);
  }
}

TEST(AppSliceViews, JobSlicesShowTheirJobNow) {
  JobRegistry jobs;
  Job job = new_job("Fix", "codex", Project{}, "/", "", AgentSpec{});
  jobs.with_jobs([&](JobTable& t) { t.jobs.push_front(job); });
  Recipe slice = make_recipe("fix", "sparkles", "pelk", "job:" + simple(job.id));  // any UUID form reads
  Recipe group = slice;
  group.children = std::vector<Recipe>{make_recipe("x", "", "", "")};

  // A job slice finds its job in the registry and shows its agent with the status word. A recipe
  // with children shows "more →" instead, but still carries the job's word.
  auto v = build_slice_views({slice, group}, jobs);
  EXPECT_EQ(v[0].subtitle, "codex \u00b7 cooking");
  EXPECT_EQ(v[0].job_status, JobStatus::Running);
  EXPECT_EQ(v[0].job_word, "cooking");
  EXPECT_EQ(v[1].subtitle, "more \u2192") << "children first, the job's state still set";
  EXPECT_EQ(v[1].job_word, "cooking");

  jobs.with_jobs([](JobTable& t) { t.jobs.front().last_step = "reading files"; });
  // Once set, a last step replaces the whole subtitle.
  EXPECT_EQ(build_slice_views({slice}, jobs)[0].subtitle, "reading files");
  jobs.with_jobs([](JobTable& t) { t.jobs.front().status = JobStatus::Failed; });
  auto failed = build_slice_views({slice}, jobs)[0];
  EXPECT_EQ(failed.subtitle, "codex \u00b7 flopped");
  // In JSON the status is written in lowercase, next to its word.
  EXPECT_EQ(json_of({failed}).find(R"("jobStatus":"failed","jobWord":"flopped")") != std::string::npos, true);
}

TEST(AppSliceViews, AtMostEightPerRingWhileTheRecipeKeepsEverything) {
  JobRegistry jobs;
  std::vector<Recipe> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back(make_recipe("r" + std::to_string(i), "", "", ""));
  Recipe parent = make_recipe("p", "", "", "");
  parent.children = std::vector<Recipe>(twelve.begin(), twelve.begin() + 10);
  twelve[0] = parent;
  // r0 is replaced by a parent with ten children. The views stop at eight both on the ring and
  // among the children, while the recipe itself keeps all ten.
  auto v = build_slice_views(twelve, jobs);
  ASSERT_EQ(v.size(), 8u);
  EXPECT_EQ(v[7].recipe.name, "r7");
  EXPECT_EQ(v[0].children.size(), 8u);
  EXPECT_EQ(v[0].recipe.children->size(), 10u);
}

TEST(AppSliceViews, TheDirectEventIsByteExact) {
  JobRegistry jobs;
  Recipe push = make_recipe("push", "arrow.up.circle", "local", "git push 2>&1");
  push.confirm = Confirm{std::string("push to the remote?")};
  // The pair holds the event name and the JSON array. Field order, null job fields and empty
  // children arrays are fixed, and recipe fields that are unset, like the Ask recipe's run, are
  // left out.
  auto d = direct_payload(build_slice_views({push, ask_recipe()}, jobs));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->first, "direct");
  EXPECT_EQ(
      d->second,
      R"([{"recipe":{"name":"push","icon":"arrow.up.circle","agent":"local","run":"git push 2>&1","confirm":"push to the remote?"},"children":[],"needsInput":false,"confirm":"push to the remote?","subtitle":"shell","jobStatus":null,"jobWord":null,"alert":false},)"
      R"({"recipe":{"name":"Ask","icon":"text.bubble","agent":"ask"},"children":[],"needsInput":false,"confirm":null,"subtitle":"via ask","jobStatus":null,"jobWord":null,"alert":false}])");
}

}  // namespace
}  // namespace pelk
