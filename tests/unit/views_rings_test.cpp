// The five rings as the `ring` command answers them, and a job's action ring
// as `served_ring` answers it.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "commands_test_support.hpp"
#include "config/default_wheels.hpp"
#include "page_records/job_action_ring.hpp"
#include "page_records/rings.hpp"
#include "shell/headless/headless.hpp"
#include "views_fixture.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using namespace testing_support;

// Fixture over CommandsApp. ring calls the "ring" command headlessly with JSON arguments and
// parses the answer. On failure it records the failure and returns an empty array, so the caller
// goes on with no slices.
class ViewsRings : public CommandsApp {
 protected:
  Json ring(const std::string& args) {
    auto r = hl::invoke(*app_, "ring", args);
    EXPECT_TRUE(r.ok()) << args << ": " << r.error();
    return r.ok() ? Json::parse(*r) : Json::array();
  }
  // name, icon, run and subtitle of each slice, one line each.
  std::vector<std::string> lines(const Json& views) {
    // A missing icon or run prints as "-", so each slice still yields one line of four fields.
    std::vector<std::string> out;
    for (const auto& v : views) {
      const auto& r = v["recipe"];
      out.push_back(r["name"].get<std::string>() + " | " + r.value("icon", "-") + " | " + r.value("run", "-") + " | " +
                    v["subtitle"].get<std::string>());
    }
    return out;
  }
};

// The agents answer is cut just after the first slice's closing brace: find locates the start of
// the second slice, and + 1 keeps the brace. That prefix is compared raw, byte for byte.
TEST_F(ViewsRings, BuiltInRingsAreExact) {
  auto agents = hl::invoke(*app_, "ring", R"({"kind":"agents"})");
  ASSERT_TRUE(agents.ok());
  // The first slice of each built-in ring, byte for byte.
  EXPECT_EQ(agents->substr(0, agents->find("},{\"recipe\"") + 1),
            R"([{"recipe":{"name":"ask","icon":"text.bubble","agent":"ask"},"children":[],"needsInput":false,)"
            R"("confirm":null,"subtitle":"via ask","jobStatus":null,"jobWord":null,"alert":false})");
  // The git ring is asked for with an object as its kind. Its fourth slice carries confirm both
  // inside the recipe and at the top level of the view.
  auto git = ring(R"({"kind":{"git":null}})");
  EXPECT_EQ(dump_json(git[3]),
            R"({"recipe":{"name":"push","icon":"arrow.up.circle","agent":"local","run":"git push 2>&1",)"
            R"("confirm":"push to the remote?"},"children":[],"needsInput":false,"confirm":"push to the remote?",)"
            R"("subtitle":"shell","jobStatus":null,"jobWord":null,"alert":false})");
  auto utils = ring(R"({"kind":"utils"})");
  EXPECT_EQ(dump_json(utils[0]["recipe"]), R"({"name":"terminal here","icon":"terminal","agent":"terminal","run":""})");

  // These counts keep the indexing below in range. The exact run lengths, together with the awk
  // pattern on refs/heads/pelk/, pin the built-in scripts' text.
  ASSERT_EQ(agents_ring().size(), 8u);
  ASSERT_EQ(git_ring().size(), 8u);
  ASSERT_EQ(utils_ring().size(), 7u);
  EXPECT_EQ(agents_ring()[1].run->size(), 113u);
  EXPECT_EQ(agents_ring()[2].run->size(), 62u);
  EXPECT_EQ(agents_ring()[3].run->size(), 66u);
  EXPECT_EQ(git_ring()[1].run->size(), 154u);
  EXPECT_EQ(utils_ring()[3].run->size(), 313u);
  EXPECT_NE(utils_ring()[3].run->find("/^branch refs\\/heads\\/pelk\\//{print p}"), std::string::npos);

  // What the pages see of every built-in slice.
  struct Want {
    const char* kind;
    std::vector<const char*> subtitles;
    std::vector<bool> needs_input;
  };
  // For each built-in ring, every slice's subtitle and needsInput flag are checked in order.
  for (const Want& w : {
           Want{"agents",
                {"via ask", "via claude", "via claude", "via ghostty", "agents race", "via claude \u00b7 own worktree",
                 "via plan", "via terminal"},
                {false, true, false, false, true, true, true, false}},
           Want{"git",
                {"instant", "via ghostty", "shell", "shell", "shell", "shell", "shell", "shell"},
                {false, false, false, false, true, false, false, false}},
           Want{"utils",
                {"via terminal", "instant", "instant", "shell", "instant", "shell", "instant"},
                {false, false, false, false, false, true, false}},
       }) {
    auto views = ring(std::string(R"({"kind":")") + w.kind + "\"}");
    ASSERT_EQ(views.size(), w.subtitles.size()) << w.kind;
    for (std::size_t i = 0; i < views.size(); ++i) {
      EXPECT_EQ(views[i]["subtitle"], w.subtitles[i]) << w.kind << " " << i;
      EXPECT_EQ(views[i]["needsInput"], w.needs_input[i]) << w.kind << " " << i;
    }
  }
}

// With no wheel, the project ring is empty. With eleven slices only eight are shown. The eighth
// keeps its ten children in its recipe, but its view lists eight and gets the subtitle "more →".
TEST_F(ViewsRings, ProjectRingIsTheCurrentWheelCutToEight) {
  EXPECT_EQ(ring(R"({"kind":"project"})").size(), 0u);
  with_inner(*state_, [](WheelSession& in) {
    for (int i = 0; i < 11; ++i) in.wheel_config.wheel.push_back(make_recipe("s" + std::to_string(i), "", "local", ""));
    in.wheel_config.wheel[7].children = std::vector<Recipe>(10, make_recipe("c", "", "local", ""));
  });
  auto views = ring(R"({"kind":"project"})");
  ASSERT_EQ(views.size(), 8u);
  EXPECT_EQ(views[7]["recipe"]["children"].size(), 10u);
  EXPECT_EQ(views[7]["children"].size(), 8u);
  EXPECT_EQ(views[7]["subtitle"], "more \u2192");
}

// Jobs 1 to 9 are appended in that order, so job 1 is listed first. Pending steps come first, then
// running jobs (2, 4, 6, 8) in list order, then finished ones until there are eight slices, so
// only job 1 fits.
TEST_F(ViewsRings, JobsRingListsStepsThenRunningThenFinished) {
  JobRegistry& reg = *state_->jobs;
  // Newest first: finished and running jobs mixed.
  int n = 1;
  for (JobStatus s :
       {JobStatus::Succeeded, JobStatus::Running, JobStatus::Failed, JobStatus::Running, JobStatus::InTerminal,
        JobStatus::Running, JobStatus::Succeeded, JobStatus::Running, JobStatus::Failed}) {
    Job j = fixture_job(n, "Job \u00c9TAPE " + std::to_string(n), s);
    ++n;
    add_job(reg, j);
  }
  // A settled worktree job is gone from the ring; a running one stays.
  Job merged = fixture_job(20, "Merged", JobStatus::Succeeded);
  merged.worktree = fixture_worktree(20);
  merged.settled = true;
  add_job(reg, merged);
  for (int k = 30; k < 33; ++k) {
    // Each step's run is "step:" plus its key in pending (30 to 32), not the id stored inside the
    // step.
    PendingStep step{make_recipe("Ship IT", "", "local", "x"), "ship?", fixed_id(1)};
    reg.with_jobs([&](JobTable& t) { t.pending.emplace(fixed_id(k), step); });
  }
  auto views = ring(R"({"kind":"jobs"})");
  // Names are lower-cased, so "ÉTAPE" becomes "étape", and a step's name takes a question mark.
  // The subtitles read "needs a yes", "cooking" and "served".
  EXPECT_EQ(lines(views),
            (std::vector<std::string>{
                "ship it? | hand.raised | step:00000000-0000-4000-8000-000000000030 | needs a yes",
                "ship it? | hand.raised | step:00000000-0000-4000-8000-000000000031 | needs a yes",
                "ship it? | hand.raised | step:00000000-0000-4000-8000-000000000032 | needs a yes",
                "job \u00e9tape 2 | circle.dotted | job:00000000-0000-4000-8000-000000000002 | claude \u00b7 cooking",
                "job \u00e9tape 4 | circle.dotted | job:00000000-0000-4000-8000-000000000004 | claude \u00b7 cooking",
                "job \u00e9tape 6 | circle.dotted | job:00000000-0000-4000-8000-000000000006 | claude \u00b7 cooking",
                "job \u00e9tape 8 | circle.dotted | job:00000000-0000-4000-8000-000000000008 | claude \u00b7 cooking",
                "job \u00e9tape 1 | sparkles | job:00000000-0000-4000-8000-000000000001 | claude \u00b7 served",
            }));
  // A step's view raises alert. The first running job is views[3], right after the three steps.
  EXPECT_EQ(views[0]["alert"], true);
  EXPECT_EQ(views[3]["jobStatus"], "running");

  // Without steps the finished jobs follow in list order, with their icons.
  {
    // t.jobs[0] is job 1. Giving it a race id turns its sparkles icon into flag.checkered.
    reg.with_jobs([](JobTable& t) {
      t.pending.clear();
      t.jobs[0].race = fixed_id(40);
    });
  }
  views = ring(R"({"kind":"jobs"})");
  // Without steps, the four running jobs fill views 0 to 3, and finished jobs 1, 3, 5 and 7 fill
  // views 4 to 7. Their icons show succeeded-in-a-race, failed ("flopped"), in terminal and
  // succeeded.
  ASSERT_EQ(views.size(), 8u);
  EXPECT_EQ(views[4]["recipe"]["icon"], "flag.checkered");
  EXPECT_EQ(views[5]["recipe"]["icon"], "exclamationmark.triangle");
  EXPECT_EQ(views[6]["recipe"]["icon"], "terminal");
  EXPECT_EQ(views[7]["recipe"]["icon"], "sparkles");
  EXPECT_EQ(views[5]["subtitle"], "claude \u00b7 flopped");
}

// job_action_slices picks a job's actions from its status, worktree, settled flag, base, agent
// command, log and race. Each slice runs under the agent "pelk" with a run of the form "action:"
// plus the job's hyphenated id.
TEST_F(ViewsRings, JobActionRingFollowsTheJob) {
  JobRegistry& reg = *state_->jobs;
  const std::string id = hyphenated(fixed_id(1));
  auto names = [&](const Job& j) {
    std::vector<std::string> out;
    for (const Recipe& r : job_action_slices(j, reg)) {
      out.push_back(r.name);
      EXPECT_EQ(*r.agent, "pelk");
      EXPECT_EQ(r.run->substr(r.run->find(':') + 1), id);
    }
    return out;
  };
  using V = std::vector<std::string>;
  Job running = fixture_job(1, "t", JobStatus::Running);
  running.worktree = fixture_worktree(1);
  running.output = "working";
  EXPECT_EQ(names(running), (V{"view diff", "open log", "stop", "continue in terminal", "outputs"}));

  Job waiting = running;
  waiting.status = JobStatus::Succeeded;
  EXPECT_EQ(names(waiting),
            (V{"view diff", "merge it", "yeet it", "open log", "run again", "continue in terminal", "outputs"}));
  // Once settled, a worktree job loses view diff, merge it and yeet it.
  waiting.settled = true;
  EXPECT_EQ(names(waiting), (V{"open log", "run again", "continue in terminal", "outputs"}));

  Job in_checkout = fixture_job(1, "t", JobStatus::Failed);
  in_checkout.base = "abc";
  in_checkout.agent_spec.command = "Claude -p";
  // With a base but no worktree, a job still offers view diff. None of these agent commands offers
  // "continue in terminal" here.
  EXPECT_EQ(names(in_checkout), (V{"view diff", "run again", "outputs"}));
  in_checkout.base.reset();
  in_checkout.agent_spec.command = "/usr/bin/claude";
  in_checkout.log = "/x.log";
  EXPECT_EQ(names(in_checkout), (V{"open log", "run again", "outputs"}));

  Job terminal = fixture_job(1, "t", JobStatus::InTerminal);
  terminal.agent_spec.command = "claude-x";
  terminal.output = "opened in a terminal";
  EXPECT_EQ(names(terminal), (V{"open log", "run again", "outputs"}));

  // A racer: "merge it" while another racer runs, "pick this one" after.
  Job racer = waiting;
  racer.settled = false;
  racer.race = fixed_id(9);
  Job other = fixture_job(2, "o", JobStatus::Running);
  other.race = fixed_id(9);
  add_job(reg, other);
  EXPECT_EQ(names(racer)[1], "merge it");
  // t.jobs[0] is the other racer, the only job this test put in the registry. Once it has stopped
  // running, the second action becomes "pick this one".
  reg.with_jobs([](JobTable& t) { t.jobs[0].status = JobStatus::Failed; });
  EXPECT_EQ(names(racer)[1], "pick this one");
}

// served_ring must read the id hyphenated, as 32 bare hex digits, in braces, or after a
// "urn:uuid:" prefix in any letter case. Each form must give the same ring, which for this running
// codex job holds only stop and outputs.
TEST_F(ViewsRings, ServedRingReadsEveryIdForm) {
  Job j = fixture_job(1, "t", JobStatus::Running);
  j.agent_spec.command = "codex";
  add_job(*state_->jobs, j);
  const std::string want =
      R"([{"recipe":{"name":"stop","icon":"stop.circle","agent":"pelk","run":"stop:00000000-0000-4000-8000-000000000001"},)"
      R"("children":[],"needsInput":false,"confirm":null,"subtitle":"instant","jobStatus":null,"jobWord":null,"alert":false},)"
      R"({"recipe":{"name":"outputs","icon":"folder","agent":"pelk","run":"outputs:00000000-0000-4000-8000-000000000001"},)"
      R"("children":[],"needsInput":false,"confirm":null,"subtitle":"instant","jobStatus":null,"jobWord":null,"alert":false}])";
  for (const char* id : {"00000000-0000-4000-8000-000000000001", "00000000000040008000000000000001",
                         "{00000000-0000-4000-8000-000000000001}", "URN:uuid:00000000-0000-4000-8000-000000000001",
                         "00000000-0000-4000-8000-000000000001"}) {
    auto r = hl::invoke(*app_, "served_ring", std::string(R"({"id":")") + id + "\"}");
    ASSERT_TRUE(r.ok()) << id;
    EXPECT_EQ(*r, want) << id;
  }
  // An unknown id answers with an empty array, not an error.
  auto none = hl::invoke(*app_, "served_ring", R"({"id":"00000000-0000-4000-8000-000000000002"})");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, "[]");
}

}  // namespace
}  // namespace pelk
