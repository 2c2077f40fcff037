// The launch commands: the recipes they build, who races, and the jobs they
// start with the fake agent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <thread>

#include "commands/launch_commands.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "page_records/pick_racers.hpp"

namespace pelk {
namespace {

using testing_commands::GitBed;
using testing_jobs::wait_until;
namespace headless = shell::headless;

// ask_recipe's third flag adds the screenshot line and its fourth asks for a worktree.
TEST(CommandsLaunchRecipes, AskRecipe) {
  std::string hundred(100, 'x');
  Recipe long_ask = ask_recipe(hundred, "claude", false, false);
  // The name is "ask: " plus the first 36 characters of the text. Here 100 x's give 36.
  EXPECT_EQ(long_ask.name, "ask: " + std::string(36, 'x'));
  EXPECT_EQ(long_ask.icon, "text.bubble");
  EXPECT_EQ(long_ask.agent, "claude");
  EXPECT_EQ(long_ask.run, hundred);
  // Without the worktree flag the field stays empty rather than holding false.
  EXPECT_FALSE(long_ask.worktree) << "absent, not false";

  std::string wide;
  // Each é is two bytes in UTF-8, so 40 of them are 80 bytes. The cut keeps 36 characters, which
  // is 72 bytes, not 36 bytes.
  for (int i = 0; i < 40; ++i) wide += "é";
  std::string cut;
  for (int i = 0; i < 36; ++i) cut += "é";
  Recipe shot = ask_recipe(wide, "codex", true, true);
  EXPECT_EQ(shot.name, "ask: " + cut) << "cut after 36 characters, never inside one";
  EXPECT_EQ(*shot.run, wide + "\n\nScreenshot of the window I'm looking at: {screenshot}");
  // The appended line is 2 newlines plus 53 characters of text, 55 bytes in all.
  EXPECT_EQ(shot.run->size() - wide.size(), 55u);
  EXPECT_EQ(shot.worktree, true);
  EXPECT_FALSE(shot.children || shot.ask || shot.then || shot.confirm);

  // With the screenshot flag on, the name still holds only the asked text.
  EXPECT_EQ(ask_recipe("short", "a", true, false).name, "ask: short") << "the sentence never reaches the name";
}

class CommandsLaunch : public GitBed {
 protected:
  // Puts the project, agents, wheel and race list into the shared session, as the commands read
  // them when they run.
  void make_current(AgentTable table, std::vector<Recipe> wheel = {},
                    std::optional<std::vector<std::string>> race = std::nullopt) {
    with_inner(*state_, [&](WheelSession& in) {
      in.project = project_;
      in.agent_table = std::move(table);
      in.wheel_config.wheel = std::move(wheel);
      in.wheel_config.race = std::move(race);
    });
  }
  // True once any emit in the log carries the dismiss event.
  bool dismissed() {
    for (const auto& e : headless::log_of(*app_, "emit"))
      if (e.args.at(0) == "dismiss") return true;
    return false;
  }
};

TEST_F(CommandsLaunch, PickRacers) {
  // An executable codex script in bin_ lets the codex agent's program be found. missing_codex
  // names a program that is nowhere.
  ASSERT_TRUE(os::write_file_atomic(bin_ + "/codex", "#!/bin/sh\n"));
  ::chmod((bin_ + "/codex").c_str(), 0755);
  const AgentTable with_codex = agents("codex", "codex exec");
  const AgentTable missing_codex = agents("codex", "no-such-program exec");
  using Names = std::vector<std::string>;
  struct Row {
    AgentTable table;
    std::optional<Names> race;
    Names racers;
  };
  // In these rows, no list, a one-name list and an empty list all give the default pair. A
  // three-name list is used as written, duplicate included. Without a usable codex, or with no
  // agents at all, the default becomes the two claude models.
  const std::vector<Row> rows = {
      {with_codex, std::nullopt, {"claude", "codex"}},
      {with_codex, Names{"solo"}, {"claude", "codex"}},
      {with_codex, Names{}, {"claude", "codex"}},
      {with_codex, Names{"a", "b", "a"}, {"a", "b", "a"}},
      {missing_codex, std::nullopt, {"claude-opus", "claude-sonnet"}},
      {AgentTable{}, Names{"x"}, {"claude-opus", "claude-sonnet"}},
  };
  for (const Row& row : rows) EXPECT_EQ(pick_racers(row.table, row.race), row.racers);
}

TEST_F(CommandsLaunch, NoProjectLaunchesNothing) {
  Status run = launch_for_current_project(*state_, recipe("Go", "fake", "x"), std::nullopt);
  Status raced = launch_race(*state_, "task");
  ASSERT_FALSE(run);
  // The two launches word their refusal differently. Only the recipe launch points to the tray.
  EXPECT_EQ(run.error(), "pick a project first (tray → choose project)");
  ASSERT_FALSE(raced);
  EXPECT_EQ(raced.error(), "pick a project first");
  EXPECT_FALSE(dismissed());
  EXPECT_TRUE(jobs().empty());
}

// The recipe runs for the current project after the wheel is dismissed, with
// the ask answer as {ask}, and its follow-up step found by name in the
// current wheel.
TEST_F(CommandsLaunch, RunRecipeStartsTheJobWithItsOptions) {
  // {ask} in the run text is filled from the answer passed to the launch.
  Recipe go = recipe("Go", "fake", "answer={ask}");
  // The follow-up is named only by its name. It is looked up in the current wheel set by
  // make_current.
  go.then = std::vector<ChainStep>{ChainStep{std::string("Next")}};
  make_current(agents("fake", "fake-agent --env --exit 0"), {recipe("Next", "fake", "next")});

  ASSERT_TRUE(launch_for_current_project(*state_, go, "forty-two"));
  // Jobs are listed newest first, so the follow-up is at the front and the first job at the back.
  ASSERT_TRUE(wait_until([&] { return jobs().size() == 2 && jobs().front().status != JobStatus::Running; }));
  settle();
  std::vector<Job> all = jobs();
  const Job& first = all.back();
  EXPECT_EQ(first.title, "Go");
  EXPECT_EQ(first.prompt, "answer=forty-two");
  EXPECT_EQ(first.project, project_);
  EXPECT_FALSE(first.worktree);
  EXPECT_FALSE(first.race);
  EXPECT_EQ(all.front().title, "Next");

  auto log = headless::log(*app_);
  auto dismiss = std::find_if(log.begin(), log.end(), [](auto& e) { return e.op == "emit" && e.args[0] == "dismiss"; });
  auto first_jobs = std::find_if(log.begin(), log.end(), [](auto& e) { return e.op == "emit" && e.args[0] == "jobs"; });
  // Comparing log positions checks that the dismiss was emitted before the first jobs update.
  EXPECT_LT(dismiss, first_jobs) << "the wheel goes before the job is recorded";
}

TEST_F(CommandsLaunch, SandboxedAskGetsItsOwnWorktree) {
  make_current(agents("fake", "fake-agent --exit 0"));
  ASSERT_TRUE(launch_for_current_project(*state_, ask_recipe("fix it", "fake", false, true), std::nullopt));
  ASSERT_TRUE(launch_for_current_project(*state_, ask_recipe("look", "fake", false, false), std::nullopt));
  settle();
  std::vector<Job> all = jobs();
  ASSERT_EQ(all.size(), 2u);
  // Newest first: all[0] is the unsandboxed "look", all[1] the sandboxed "fix it".
  EXPECT_FALSE(all[0].worktree);
  ASSERT_TRUE(all[1].worktree);
  EXPECT_EQ(all[1].title, "ask: fix it");
}

// Every racer in its own worktree though its recipe asks for none, all with
// one race id, in the order of the race list.
TEST_F(CommandsLaunch, RaceStartsEveryRacerInItsOwnWorktree) {
  AgentTable table = agents("one", "fake-agent --exit 0");
  table["two"] = AgentSpec{"fake-agent --exit 0"};
  // "one" appears twice, so two racers share an agent but each still gets its own worktree.
  make_current(table, {}, std::vector<std::string>{"one", "two", "one"});

  ASSERT_TRUE(launch_race(*state_, "make it fast"));
  ASSERT_TRUE(wait_until([&] {
    auto all = jobs();
    return all.size() == 3 &&
           std::none_of(all.begin(), all.end(), [](auto& j) { return j.status == JobStatus::Running; });
  }));
  settle();
  std::vector<Job> all = jobs();
  // Newest first, so all[2] is the first racer in the list.
  EXPECT_EQ(all[2].title, "race · one");
  EXPECT_EQ(all[1].title, "race · two");
  EXPECT_EQ(all[0].title, "race · one");
  for (const Job& j : all) {
    ASSERT_TRUE(j.race);
    EXPECT_EQ(j.race, all[0].race);
    ASSERT_TRUE(j.worktree);
    EXPECT_EQ(j.prompt, "make it fast");
  }
  EXPECT_NE(all[0].worktree->path, all[2].worktree->path);
  EXPECT_TRUE(dismissed());
}

// A racer that ends while its rivals are still being started does not call
// the race: the one notice comes when the last racer has ended. The second
// racer's worktree is made only once the first racer's end is recorded.
TEST_F(CommandsLaunch, ARacerThatEndsBeforeItsRivalsStartDoesNotCallTheRace) {
  std::string go = root_ + "/go", release = root_ + "/release";
  std::string hook = project_.path + "/.git/hooks/post-checkout";
  // The first checkout only leaves a marker file. Every later one waits up to 600 × 0.05 s = 30 s
  // for the go file, which holds the second racer's worktree open.
  ASSERT_TRUE(os::write_file_atomic(hook, "#!/bin/sh\nif [ -e '" + root_ + "/first' ]; then\n  i=0\n" +
                                              "  while [ ! -e '" + go +
                                              "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n" +
                                              "else\n  : > '" + root_ + "/first'\nfi\n"));
  ::chmod(hook.c_str(), 0755);
  AgentTable table = agents("quick", "fake-agent --exit 0");
  ASSERT_TRUE(
      os::write_file_atomic(bin_ + "/slow-agent", "#!/bin/sh\ni=0\nwhile [ ! -e '" + release +
                                                      "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"));
  ::chmod((bin_ + "/slow-agent").c_str(), 0755);
  // The slow agent runs until the release file appears, or for 30 seconds at most.
  table["slow"] = AgentSpec{"slow-agent"};
  make_current(table, {}, std::vector<std::string>{"quick", "slow"});
  auto over = [&] {
    auto notes = headless::log_of(*app_, "notify");
    return std::count_if(notes.begin(), notes.end(), [](auto& e) { return e.args.at(0) == "the race is over 🏁"; });
  };

  // launch_race runs on its own thread because it blocks inside the second racer's worktree
  // checkout.
  std::thread starting([&] { EXPECT_TRUE(launch_race(*state_, "make it fast")); });
  EXPECT_TRUE(wait_until([&] {
    auto all = jobs();
    // Waits until the quick racer has fully ended while it is still the only job.
    return all.size() == 1 && all[0].status != JobStatus::Running && !all[0].finishing;
  }));
  // Lets the held checkout finish, so the slow racer starts and launch_race returns.
  ASSERT_TRUE(os::write_file_atomic(go, ""));
  starting.join();
  EXPECT_EQ(over(), 0) << "the slow racer still runs";

  ASSERT_TRUE(os::write_file_atomic(release, ""));
  ASSERT_TRUE(wait_until([&] {
    auto all = jobs();
    return all.size() == 2 &&
           std::none_of(all.begin(), all.end(), [](auto& j) { return j.status == JobStatus::Running || j.finishing; });
  }));
  settle();
  // Exactly one notice once both racers have ended.
  EXPECT_EQ(over(), 1);
}

// A race none of whose racers could start has nothing to pick: no notice.
TEST_F(CommandsLaunch, ARaceWhoseRacersAllFailToStartIsNeverCalled) {
  // Neither agent's program exists, so no racer can start.
  AgentTable table = agents("gone", "no-such-agent-anywhere");
  table["lost"] = AgentSpec{"no-such-agent-either"};
  make_current(table, {}, std::vector<std::string>{"gone", "lost"});
  (void)launch_race(*state_, "make it fast");
  settle();
  auto all = jobs();
  EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](auto& j) { return j.status == JobStatus::Running; }));
  for (const auto& e : headless::log_of(*app_, "notify")) EXPECT_NE(e.args.at(0), "the race is over 🏁");
}

}  // namespace
}  // namespace pelk
