// The wheel's and the tray panel's state records, byte for byte, for a fresh
// program and for a project with an alert, jobs and a race list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "commands_test_support.hpp"
#include "shell/headless/headless.hpp"
#include "views_fixture.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using namespace testing_support;

// Fixture that narrows program lookup to the test's own bin folder and clears the git bash path
// for each test, then lays out fake executables and calls state commands headlessly.
class ViewsState : public CommandsApp {
 protected:
  void SetUp() override {
    CommandsApp::SetUp();
    // Only what the test lays out can be found: no codex, no bash.
    path_.emplace("PATH", dir("bin"));
    bash_.emplace("CLAUDE_CODE_GIT_BASH_PATH", std::nullopt);
  }
  // The environment overrides are dropped before the base teardown, which is the reverse of the
  // order SetUp applied them.
  void TearDown() override {
    path_.reset();
    bash_.reset();
    CommandsApp::TearDown();
  }
  // Writes a script holding only a shebang and marks it 0755, so lookup can find it as an
  // installed program; returns its full path.
  std::string program(const std::string& rel) {
    std::string p = file(rel, "#!/bin/sh\n");
    ::chmod(p.c_str(), 0755);
    return p;
  }
  // Runs the named command with JSON arguments. On failure it records a non-fatal failure carrying
  // the error and returns an empty string, so the caller's comparison fails instead of
  // dereferencing an error.
  std::string answer(const std::string& name, const std::string& args = "{}") {
    auto r = hl::invoke(*app_, name, args);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::string();
  }

 private:
  // Kept optional so they can be set after the base SetUp and reset before the base TearDown.
  std::optional<ScopedEnv> path_, bash_;
};

// With no project, recents or jobs, the shell reads "sh" because no bash is laid out. The race
// title is the claude-opus vs claude-sonnet pair because no codex is installed.
TEST_F(ViewsState, FreshProgram) {
  EXPECT_EQ(answer("wheel_state"),
            R"({"project":null,"vibe":"pick a project","rings":["project","agents","git","utils","jobs"],)"
            R"("ring":"project","flicking":false,"problem":null,"running":0,)"
            R"("raceTitle":"race: claude-opus vs claude-sonnet","askable":["claude","codex","gemini","ghostty"]})");
  EXPECT_EQ(answer("menu_state"), R"({"project":null,"recents":[],"jobs":[],"hotkey":"Ctrl+Alt+Space",)"
                                  R"("hotkeys":["Ctrl+Alt+Space","Ctrl+Shift+Space","Alt+Space","Ctrl+Alt+Z"],)"
                                  R"("shell":"sh","version":"0.1.0","autostart":false})");
}

TEST_F(ViewsState, ProjectWithAlertJobsAndRacers) {
  std::string root = dir("src/app");
  std::string gone = dir("src/gone");
  std::string odd = dir("src/caf\xe9");  // not UTF-8: shown with U+FFFD
  // The folder is created and then removed, so recents holds a path that no longer exists;
  // menu_state leaves it out.
  std::filesystem::remove(gone);
  // An installed codex turns the race title into "claude vs codex", and a bash under bin turns the
  // shell into "bash".
  program(".local/bin/codex");
  program("bin/bash");
  with_prefs(*state_, [&](Prefs& p) {
    p.recents = {root, gone, odd};
    p.hotkey = "Alt+Space";
  });
  with_inner(*state_, [&](WheelSession& in) {
    in.project = Project{root, ProjectKind::Python, "app"};
    in.alert = "couldn't read .pelk.yml: \"wheel\" is not a list";
    in.summoned_at = os::Instant{};
    in.agent_table["codex"] = AgentSpec{"codex exec", AgentMode::Background};
  });
  // Only one of the three jobs is Running, so wheel_state reports "running":1.
  Job running = fixture_job(1, "Vibe check", JobStatus::Running);
  Job terminal = fixture_job(2, "Shell", JobStatus::InTerminal, "terminal");
  // A whole-second start prints with no fraction. The failed job's 123456789 ns prints as all nine
  // digits.
  terminal.started = fixed_time(5);
  Job failed = fixture_job(3, "Fix \"it\"", JobStatus::Failed, "codex");
  failed.started = fixed_time(5, std::chrono::nanoseconds(123456789));
  failed.last_step = "error: nope";
  failed.worktree = fixture_worktree(3);
  add_job(*state_->jobs, running);
  add_job(*state_->jobs, terminal);
  add_job(*state_->jobs, failed);
  hl::set_autostart(*app_, true);

  const std::string project = R"({"path":")" + root + R"(","kind":"python","name":"app"})";
  // The ring argument selects "jobs". The alert comes back as "problem", with its inner quotes
  // escaped.
  EXPECT_EQ(answer("wheel_state", R"({"ring":"jobs"})"),
            R"({"project":)" + project +
                R"(,"vibe":"python era","rings":["project","agents","git","utils","jobs"],)"
                R"("ring":"jobs","flicking":true,"problem":"couldn't read .pelk.yml: \"wheel\" is not a list",)"
                R"("running":1,"raceTitle":"race: claude vs codex","askable":["claude","codex","gemini","ghostty"]})");
  // The root and the odd folder are listed, with the odd folder's byte 0xE9 replaced by EF BF BD.
  // Only the failed job, which has a worktree, shows a branch.
  EXPECT_EQ(answer("menu_state"),
            R"({"project":)" + project + R"(,"recents":[")" + root + R"(",")" + home() + "/src/caf\xef\xbf\xbd" +
                R"("],"jobs":[)"
                R"({"id":"00000000-0000-4000-8000-000000000001","title":"Vibe check","agent":"claude","project":"app",)"
                R"("status":"running","word":"cooking","lastStep":"","branch":null,"settled":false,)"
                R"("started":"2026-01-02T03:04:05.500Z","ended":null},)"
                R"({"id":"00000000-0000-4000-8000-000000000002","title":"Shell","agent":"terminal","project":"app",)"
                R"("status":"inTerminal","word":"in terminal","lastStep":"","branch":null,"settled":false,)"
                R"("started":"2026-01-02T03:04:05Z","ended":"2026-01-02T03:04:09Z"},)"
                R"({"id":"00000000-0000-4000-8000-000000000003","title":"Fix \"it\"","agent":"codex","project":"app",)"
                R"("status":"failed","word":"flopped","lastStep":"error: nope","branch":"pelk/fix-000003",)"
                R"("settled":false,"started":"2026-01-02T03:04:05.123456789Z","ended":"2026-01-02T03:04:09Z"}],)"
                R"("hotkey":"Alt+Space","hotkeys":["Ctrl+Alt+Space","Ctrl+Shift+Space","Alt+Space","Ctrl+Alt+Z"],)"
                R"("shell":"bash","version":"0.1.0","autostart":true})");
  // The preferences keep the folder that is gone.
  EXPECT_EQ(with_prefs(*state_, [](Prefs& p) { return p.recents.size(); }), 3u);
}

// A list of two or more names is used as given, with duplicates kept. A one-name list and an
// absent list both give the default pair. An empty list with codex installed gives "claude vs
// codex".
TEST_F(ViewsState, RaceTitleFollowsTheProjectFilesList) {
  struct Case {
    std::optional<std::vector<std::string>> race;
    bool codex_installed;
    const char* title;
  };
  for (const Case& c : {
           Case{std::vector<std::string>{"a", "b", "a"}, false, "race: a vs b vs a"},
           Case{std::vector<std::string>{"gemini"}, false, "race: claude-opus vs claude-sonnet"},
           Case{std::vector<std::string>{}, true, "race: claude vs codex"},
           Case{std::nullopt, false, "race: claude-opus vs claude-sonnet"},
       }) {
    // Codex is removed every round so an earlier case's install does not carry into the next case.
    std::filesystem::remove(home_ / ".local/bin/codex");
    if (c.codex_installed) program(".local/bin/codex");
    with_inner(*state_, [&](WheelSession& in) {
      in.agent_table["codex"] = AgentSpec{"codex exec", AgentMode::Background};
      in.wheel_config.race = c.race;
    });
    EXPECT_NE(answer("wheel_state").find(std::string(R"("raceTitle":")") + c.title + "\""), std::string::npos)
        << c.title;
  }
}

// A root that is not valid UTF-8 makes both state commands fail with the same error instead of
// answering.
TEST_F(ViewsState, ProjectRootThatIsNotUtf8IsRefused) {
  with_inner(*state_, [&](WheelSession& in) { in.project = Project{"/home/\xff", ProjectKind::Generic, "\xff"}; });
  for (const char* name : {"wheel_state", "menu_state"}) {
    auto r = hl::invoke(*app_, name, "{}");
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), "path contains invalid UTF-8 characters");
  }
}

TEST_F(ViewsState, AutostartIsSetAndReadBack) {
  EXPECT_EQ(answer("set_autostart", R"({"on":true})"), "null");
  EXPECT_NE(answer("menu_state").find(R"("autostart":true})"), std::string::npos);
  // While autostart is refused, set_autostart fails with the given message and the stored value
  // stays true. Passing nullopt lifts the refusal.
  hl::refuse_autostart(*app_, "couldn't write ~/.config/autostart/pelk.desktop: Permission denied");
  auto refused = hl::invoke(*app_, "set_autostart", R"({"on":false})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "couldn't write ~/.config/autostart/pelk.desktop: Permission denied");
  EXPECT_NE(answer("menu_state").find(R"("autostart":true})"), std::string::npos);
  hl::refuse_autostart(*app_, std::nullopt);
  EXPECT_EQ(answer("set_autostart", R"({"on":false})"), "null");
  EXPECT_NE(answer("menu_state").find(R"("autostart":false})"), std::string::npos);
}

}  // namespace
}  // namespace pelk
