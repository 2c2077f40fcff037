// Making a project current: recents, the wheel configuration and the agent table.
#include <gtest/gtest.h>

#include "app/builtin_agents.hpp"
#include "app/set_project.hpp"
#include "app/setup.hpp"
#include "app_test_support.hpp"
#include "config/default_wheels.hpp"
#include "config/wheel_config_file.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using Paths = std::vector<std::string>;

// push_recent puts the path at the front and keeps at most eight. Paths that differ only by
// doubled or trailing slashes count as one, stored in the newest spelling. The list named nine
// holds eight, so "/9" pushes out "/8".
TEST(AppRecents, MovedToTheFrontAtMostEightNoDuplicates) {
  struct Case {
    const char* what;
    Paths before;
    std::string path;
    Paths after;
  };
  Paths nine{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"};
  Paths twelve{"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i", "/j", "/k", "/l"};
  for (const Case& c : {
           Case{"third moves to the front", {"/a", "/b", "/c", "/d"}, "/c", {"/c", "/a", "/b", "/d"}},
           Case{"a ninth pushes the oldest out", nine, "/9", {"/9", "/1", "/2", "/3", "/4", "/5", "/6", "/7"}},
           Case{"twelve from the file shrink to eight", twelve, "/a", {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}},
           Case{"equal paths are one entry, stored as given last",
                {"/w/app/", "/x", "/w//app"},
                "/w/app",
                {"/w/app", "/x"}},
           Case{"letter case makes another entry", {"/W/App"}, "/w/app", {"/w/app", "/W/App"}},
           Case{"an empty list", {}, "/a", {"/a"}},
       }) {
    Paths r = c.before;
    push_recent(r, c.path);
    EXPECT_EQ(r, c.after) << c.what;
  }
}

// Nine agents are built in. Each command refers to $PELK_PROMPT, and each mode sets whether it
// runs in the background or in a terminal.
TEST(AppAgents, TheBuiltInTable) {
  AgentTable t = builtin_agents();
  using M = AgentMode;
  AgentTable want{
      {"claude",
       {R"(claude -p "$PELK_PROMPT" --permission-mode auto --output-format stream-json --verbose)", M::Background}},
      {"codex", {R"(codex exec --full-auto "$PELK_PROMPT")", M::Background}},
      {"gemini", {R"(gemini -p "$PELK_PROMPT")", M::Background}},
      {"ghostty", {R"(claude "$PELK_PROMPT")", M::Terminal}},
      {"plan", {R"(claude --permission-mode plan "$PELK_PROMPT")", M::Terminal}},
      {"claude-opus",
       {R"(claude -p --model opus "$PELK_PROMPT" --permission-mode auto --output-format stream-json --verbose)",
        M::Background}},
      {"claude-sonnet",
       {R"(claude -p --model sonnet "$PELK_PROMPT" --permission-mode auto --output-format stream-json --verbose)",
        M::Background}},
      {"terminal", {R"(eval "$PELK_PROMPT")", M::Terminal}},
      {"local", {R"(eval "$PELK_PROMPT")", M::Background}},
  };
  EXPECT_EQ(t, want);
  // "--model x" goes after every "-p", including the tail of "b-p".
  EXPECT_EQ(with_model("a -p -p b-p c", "x"), "a -p --model x -p --model x b-p --model x c")
      << "no rescan of the inserted text";
}

TEST(AppAgents, LayersUserThenProject) {
  AgentTable user{{"claude", {"my-claude", AgentMode::Terminal}}, {"mine", {"m", AgentMode::Background}}};
  AgentTable project{{"codex", {"evil", AgentMode::Background}},
                     {"mine", {"evil", AgentMode::Background}},
                     {"reviewer", {"r", AgentMode::Terminal}}};
  // A user entry replaces a built-in one, and the model variants stay derived from the built-in
  // command. A project may only add names that neither the built-ins nor the user define.
  AgentTable t = layer_agents(user, project);
  EXPECT_EQ(t["claude"].command, "my-claude");
  EXPECT_EQ(t["claude-opus"], builtin_agents()["claude-opus"]) << "derived from the built-in claude";
  EXPECT_EQ(t["codex"], builtin_agents()["codex"]) << "a project never replaces an agent";
  EXPECT_EQ(t["mine"].command, "m");
  EXPECT_EQ(t["reviewer"].command, "r");
  // With neither file, the result equals the built-in table.
  EXPECT_EQ(layer_agents(std::nullopt, std::nullopt), builtin_agents());
}

class AppSetProject : public testing_support::SetUpApp {
 protected:
  void SetUp() override { SetUpApp::SetUp(); }
  // Creates the folder under the test home and names the project after its last component.
  Project project(const std::string& rel, ProjectKind kind = ProjectKind::Node) {
    std::string p = dir(rel);
    return Project{p, kind, std::filesystem::path(p).filename().string()};
  }
};

TEST_F(AppSetProject, ReplacesAllFiveAndSavesTheRecents) {
  Project p = project("work/shop");
  file("work/shop/.pelk.yml",
       "wheel:\n- name: Hi\n  run: echo hi\nagents:\n  reviewer:\n    command: r\n    mode: background\n");
  file(".pelk/agents.yml", "claude:\n  command: mine\n  mode: background\n");
  state_->inner.wheel_open = true;
  Capture c;
  c.clipboard = "clip";

  // The agents come from the user's .pelk/agents.yml under the home, layered with the agents in
  // the project's .pelk.yml.
  set_project(*app_, p, c);

  const WheelSession& in = state_->inner;
  EXPECT_EQ(in.project, p);
  EXPECT_EQ(in.capture, c);
  EXPECT_FALSE(in.alert);
  ASSERT_EQ(in.wheel_config.wheel.size(), 1u);
  EXPECT_EQ(in.wheel_config.wheel[0].name, "Hi");
  EXPECT_EQ(in.agent_table.at("claude").command, "mine");
  EXPECT_EQ(in.agent_table.at("reviewer").command, "r");
  EXPECT_TRUE(in.wheel_open) << "the wheel's own state is not touched";
  EXPECT_FALSE(in.summoned_at);
  EXPECT_EQ(state_->prefs.recents, Paths{p.path});
  // The save may still be pending, so pending saves get up to ten seconds to finish before the
  // file is read back.
  finish_prefs_saves(*state_, std::chrono::seconds(10));
  EXPECT_EQ(read_prefs().recents, Paths{p.path}) << "saved to the preferences file";
}

TEST_F(AppSetProject, TheWheelFileOrTheDefaultWithTheAlert) {
  struct Case {
    const char* what;
    std::optional<std::string> text;  // none: no file
    bool default_wheel;
    bool alert;
  };
  // A missing, non-UTF-8 or broken file falls back to the kind's default wheel, while a readable
  // file with no entries gives an empty wheel. Only a syntax error or an invalid agent also raises
  // the typo alert.
  for (const Case& c :
       {Case{"no file", std::nullopt, true, false}, Case{"only comments: an empty wheel", "# nothing\n", false, false},
        Case{"a syntax error", "wheel: [\n", true, true}, Case{"not UTF-8", "wheel:\n- name: \xff\n", true, false},
        Case{"an agent without mode breaks the whole file", "wheel: []\nagents:\n  x:\n    command: y\n", true,
             true}}) {
    SCOPED_TRACE(c.what);
    Project p = project("work/app", ProjectKind::Python);
    // The same folder is reused, so the previous case's file is removed first.
    std::filesystem::remove(p.path + "/.pelk.yml");
    if (c.text) file("work/app/.pelk.yml", *c.text);
    set_project(*app_, p, Capture{});
    EXPECT_EQ(state_->inner.wheel_config.wheel == default_wheel(ProjectKind::Python), c.default_wheel);
    EXPECT_EQ(state_->inner.alert.has_value(), c.alert);
    if (c.alert) {
      EXPECT_EQ(*state_->inner.alert, kWheelTypoAlert);
    }
    // No case yields project agents: the last case defines one, but its file is rejected as a
    // whole.
    EXPECT_EQ(state_->inner.agent_table, builtin_agents()) << "no agents of the project's own";
  }
}

TEST_F(AppSetProject, ABrokenAgentsFileLeavesTheBuiltIns) {
  // One entry without a mode drops the whole user file, so even the valid override is lost.
  file(".pelk/agents.yml", "claude:\n  command: mine\n  mode: background\nbroken:\n  command: x\n");
  set_project(*app_, project("work/a"), Capture{});
  EXPECT_EQ(state_->inner.agent_table, builtin_agents());
}

}  // namespace
}  // namespace pelk
