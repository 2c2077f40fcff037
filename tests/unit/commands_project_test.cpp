// The tray panel's commands on a set-up headless app in a temporary HOME:
// switching projects, opening the wheel, the wheel file and the hot key.
#include <gtest/gtest.h>

#include "app/set_project.hpp"
#include "app_test_support.hpp"
#include "commands/panel_commands.hpp"
#include "commands/wheel_commands.hpp"
#include "config/prefs.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
namespace fs = std::filesystem;

// Fixture on an app that has been through setup; current() reads the wheel session's project under
// with_inner and is empty when no project is current.
class CommandsProject : public testing_support::SetUpApp {
 protected:
  std::optional<Project> current() {
    return with_inner(*state_, [](WheelSession& in) { return in.project; });
  }
};

// A folder below a project root makes that root current: package.json at code/app gives a Node
// project whose path is code/app, not code/app/src/deep.
TEST_F(CommandsProject, UseProjectMakesTheRootCurrentAndKeepsTheCapture) {
  std::string root = dir("code/app");
  file("code/app/package.json", "{}");
  dir("code/app/src/deep");
  Capture captured;
  captured.window_title = "editor - app";
  // The capture is set before the switch so the test can show use_project leaves it as it was.
  with_inner(*state_, [&](WheelSession& in) { in.capture = captured; });

  use_project(*state_, root + "/src/deep");
  // Draining the projects queue and waiting up to ten seconds for prefs saves lets the checks see
  // the finished switch and the written recents list.
  state_->projects.drain();
  finish_prefs_saves(*state_, std::chrono::seconds(10));
  ASSERT_TRUE(current());
  EXPECT_EQ(current()->path, root);
  EXPECT_EQ(current()->kind, ProjectKind::Node);
  EXPECT_EQ(with_inner(*state_, [](WheelSession& in) { return in.capture; }), captured);
  EXPECT_EQ(read_prefs().recents, std::vector<std::string>{root});
  // No "emit" entry is logged for the switch.
  EXPECT_TRUE(hl::log_of(*app_, "emit").empty()) << "the panel fetches again by itself";

  // With no marker file in notes, the project's kind is Generic.
  std::string plain = dir("notes");
  use_project(*state_, plain);
  state_->projects.drain();
  EXPECT_EQ(current()->path, plain);
  EXPECT_EQ(current()->kind, ProjectKind::Generic);
}

// With one recent and no current project, opening the wheel makes that recent current before the
// wheel is shown.
TEST_F(CommandsProject, OpenWheelMakesARecentCurrentAndShowsTheRing) {
  std::string root = dir("code/app");
  with_prefs(*state_, [&](Prefs& p) { p.recents = {root}; });
  ASSERT_TRUE(open_wheel_command(*state_, Ring::Jobs));
  ASSERT_TRUE(current());
  EXPECT_EQ(current()->path, root);
  EXPECT_TRUE(hl::window_visible(*app_, "wheel"));
  auto summons = hl::log_of(*app_, "emit");
  ASSERT_FALSE(summons.empty());
  // The last emit's second argument is JSON text that names the requested ring as "jobs".
  EXPECT_NE(summons.back().args.at(1).find("\"jobs\""), std::string::npos) << summons.back().args.at(1);
}

// Without a current project edit_wheel writes no file; once the root is current and the queue is
// drained, it writes .pelk.yml there.
TEST_F(CommandsProject, EditWheelWritesTheFileOnlyForACurrentProject) {
  std::string root = dir("code/app");
  edit_wheel(*state_);
  EXPECT_FALSE(fs::exists(root + "/.pelk.yml"));
  use_project(*state_, root);
  state_->projects.drain();
  edit_wheel(*state_);
  EXPECT_TRUE(fs::is_regular_file(root + "/.pelk.yml"));
}

// A refused combination is stored nowhere, and the combination held before it
// (the one the panel goes on showing) is registered again; a good one is
// stored exactly as sent.
TEST_F(CommandsProject, SetHotkeyStoresOnlyWhatRegistered) {
  // Reads the combination the headless shell has registered at the time of the call.
  auto held = [&] { return hl::registered_shortcut(*app_); };
  const shell::Shortcut before = *shell::parse_shortcut("Ctrl+Alt+Space");
  ASSERT_EQ(held(), before) << "registered at setup";

  Status bad = set_hotkey(*state_, "Ctrl+Nope");
  ASSERT_FALSE(bad);
  // rfind from position 0 is a starts-with check: the error begins with the text that was sent.
  EXPECT_EQ(bad.error().rfind("Ctrl+Nope: ", 0), 0u) << bad.error();
  EXPECT_EQ(held(), before) << "a text that does not parse";

  // Registering Ctrl+Alt+Z now fails with this exact text, which set_hotkey returns unchanged.
  hl::hold_shortcut_elsewhere(*app_, *shell::parse_shortcut("Ctrl+Alt+Z"), "held by another program");
  Status taken = set_hotkey(*state_, "Ctrl+Alt+Z");
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), "held by another program");
  EXPECT_EQ(held(), before) << "a combination another program holds";
  EXPECT_EQ(with_prefs(*state_, [](Prefs& p) { return p.hotkey; }), "Ctrl+Alt+Space");

  // Every registration now fails, including the attempt to register Ctrl+Alt+Space again, so
  // nothing is held afterwards.
  hl::refuse_shortcuts(*app_, "no grabs today");
  Status refused = set_hotkey(*state_, "Alt+Space");
  EXPECT_EQ(refused.error(), "no grabs today") << "the change's own refusal";
  EXPECT_FALSE(held()) << "nothing could be registered again";

  hl::refuse_shortcuts(*app_, std::nullopt);
  // The refusal is lifted, and a lower-case combination is accepted.
  ASSERT_TRUE(set_hotkey(*state_, "ctrl+alt+x"));
  finish_prefs_saves(*state_, std::chrono::seconds(10));
  EXPECT_EQ(read_prefs().hotkey, "ctrl+alt+x") << "as sent, not normalised";
  ASSERT_TRUE(held());
  // The registered key reads "X", while prefs keep the lower-case text exactly as it was sent.
  EXPECT_EQ(held()->key, "X");
}

}  // namespace
}  // namespace pelk
