// The hot key: registering a combination, and a press's road to the wheel.
#include <gtest/gtest.h>

#include <future>

#include "app/hotkey.hpp"
#include "app/set_project.hpp"
#include "app/setup.hpp"
#include "app/wheel.hpp"
#include "app_test_support.hpp"
#include "commands/invoke.hpp"
#include "config/default_wheels.hpp"
#include "config/project_root.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using testing_support::FakeClock;
using Paths = std::vector<std::string>;

// The fixture keeps one held FakeClock for the whole test and puts the headless cursor at a fixed
// point. It clears the shell's log so each test sees only the calls its own presses make.
class AppHotkey : public testing_support::SetUpApp {
 protected:
  void SetUp() override {
    SetUpApp::SetUp();
    clock_.hold();  // every flick stays in its held phase until the test ends
    // The release watcher started by each press sleeps on this clock, so its timing is under the
    // test's control.
    state_->release_clock = clock_.clock();
    hl::set_cursor(*app_, shell::Point{400, 300});
    hl::clear_log(*app_);
  }
  void TearDown() override {
    // The clock is released before waiting, so watchers kept in their held phase can finish.
    clock_.release();
    testing_support::wait_for_watchers(*state_);
    SetUpApp::TearDown();
  }
  // The default executable makes the app name "xterm", which is not an editor, so the editor's
  // state is never read in these tests.
  void front(const std::string& title, const std::string& exe = "/usr/bin/xterm") {
    shell::ForegroundWindow w;
    w.title = title;
    w.exe_path = exe;
    w.rect = shell::Rect{0, 0, 640, 480};
    hl::set_foreground(*app_, w);
  }
  // A press, and the project it finds made current.
  void press() {
    fire_press();
    state_->projects.drain();
  }
  // 42 is the desktop's time stamp of the press in milliseconds.
  void fire_press() { hl::fire_hotkey(*app_, shell::KeyState::Pressed, 42); }
  // Holds the projects' queue until the returned gate is opened.
  std::promise<void> hold_projects() {
    std::promise<void> gate;
    state_->projects.post([done = gate.get_future().share()] { done.wait(); });
    return gate;
  }
  // This copies the current project's path, or gives none when no project is current.
  std::optional<std::string> project_path() {
    auto p = state_->inner.project;
    return p ? std::optional<std::string>(p->path) : std::nullopt;
  }
  // The last "summon" payload in the emit log is returned, or the empty string when there was
  // none.
  std::string summon_payload() {
    std::string last;
    for (auto& e : hl::log_of(*app_, "emit"))
      if (e.args[0] == "summon") last = e.args[1];
    return last;
  }

  FakeClock clock_;
};

// Registering "Ctrl+Alt+Z" twice in a row succeeds because the held combination is released first.
TEST_F(AppHotkey, RegisteringCombinations) {
  for (const char* ok : {"Ctrl+Alt+Space", "Ctrl+Shift+Space", "Alt+Space", "Ctrl+Alt+Z", "Ctrl+Alt+Z"})
    EXPECT_TRUE(register_hotkey(*app_, ok).ok()) << ok << ": the held one is released first";

  Status empty = register_hotkey(*app_, "");
  ASSERT_FALSE(empty.ok());
  // The error for an empty combination begins with ": ".
  EXPECT_EQ(empty.error().substr(0, 2), ": ");
  EXPECT_FALSE(hl::registered_shortcut(*app_)) << "after a failure none is held";

  hl::refuse_shortcuts(*app_, "the combination is held by another program");
  Status refused = register_hotkey(*app_, "Ctrl+Alt+Space");
  // When the shell refuses, its message is passed on alone, with nothing prefixed.
  EXPECT_EQ(refused.error(), "the combination is held by another program") << "the refusal alone";
  EXPECT_FALSE(hl::registered_shortcut(*app_));
}

// The project root is found by walking up from the file in the title to the folder holding
// package.json, which makes it a Node project. The capture keeps the clipboard and the app name,
// and the project goes into the saved recents.
TEST_F(AppHotkey, APressMakesTheTitlesProjectCurrentAndFlicksTheWheelUp) {
  std::string app = dir("work/shop");
  file("work/shop/package.json", "{}");
  file("work/shop/src/index.ts", "");
  front(app + "/src/index.ts - vim");
  hl::set_clipboard(*app_, "copied");

  press();

  EXPECT_EQ(project_path(), app) << "the root above the file in the title";
  EXPECT_EQ(state_->inner.project->kind, ProjectKind::Node);
  EXPECT_EQ(state_->inner.capture.clipboard, "copied");
  EXPECT_EQ(state_->inner.capture.app_name, "xterm");
  // Preferences are saved off the calling thread, so the test waits up to 10 s before reading the
  // file back.
  finish_prefs_saves(*state_, std::chrono::seconds(10));
  EXPECT_EQ(read_prefs().recents, Paths{app});
  EXPECT_EQ(summon_payload(), R"({"flicking":true,"ring":"project"})");
  EXPECT_TRUE(hl::window_visible(*app_, "wheel"));
  EXPECT_TRUE(state_->inner.summoned_at) << "held phase";
}

// With the wheel open, a press only emits dismiss and hides the wheel. It takes no capture and
// changes neither the project nor the recents, even though the window and clipboard have changed.
TEST_F(AppHotkey, APressWhileTheWheelIsOpenOnlyDismissesIt) {
  std::string a = dir("work/a");
  front(a);
  press();
  ASSERT_TRUE(state_->inner.wheel_open);
  Capture before = state_->inner.capture;
  std::string b = dir("work/b");
  front(b);
  hl::set_clipboard(*app_, "later");
  hl::clear_log(*app_);

  press();
  EXPECT_EQ(hl::log(*app_), (std::vector<hl::Entry>{{"emit", {"dismiss", "null"}}, {"hide", {"wheel"}}}));
  EXPECT_EQ(project_path(), a);
  EXPECT_EQ(state_->inner.capture, before) << "no capture is taken";
  EXPECT_EQ(state_->prefs.recents, Paths{a});

  press();
  EXPECT_EQ(project_path(), b) << "the next press summons again";
}

// A release is ignored both with the wheel closed and with it open, and the open wheel stays open.
TEST_F(AppHotkey, AReleaseDoesNothing) {
  front(dir("work/a"));
  hl::fire_hotkey(*app_, shell::KeyState::Released);
  EXPECT_TRUE(hl::log(*app_).empty());
  press();
  hl::clear_log(*app_);
  hl::fire_hotkey(*app_, shell::KeyState::Released);
  EXPECT_TRUE(hl::log(*app_).empty());
  EXPECT_TRUE(state_->inner.wheel_open);
}

// When the title names nothing, the first recent that still exists becomes current. It moves to
// the front, while the missing one stays in the list after it.
TEST_F(AppHotkey, WithoutACandidateTheFirstExistingRecent) {
  std::string app = dir("work/app");
  set_recents({home() + "/gone", app, dir("work/other")});
  front("just a terminal");
  press();
  EXPECT_EQ(project_path(), app);
  EXPECT_EQ(state_->prefs.recents, (Paths{app, home() + "/gone", home() + "/work/other"}));
}

// The project folder is removed and the only recent is gone, so nothing can be made current. The
// project is cleared, but the wheel's config and the last capture are kept, and the wheel is still
// summoned on the project ring.
TEST_F(AppHotkey, WithNothingToMakeCurrentOnlyTheProjectGoes) {
  std::string app = dir("work/app");
  front(app);
  hl::set_clipboard(*app_, "first");
  press();
  press();  // dismiss
  PelkFile config = state_->inner.wheel_config;
  Capture capture = state_->inner.capture;
  std::filesystem::remove_all(app);
  set_recents({app});  // gone now
  hl::set_foreground(*app_, std::nullopt);
  hl::set_clipboard(*app_, "second");

  press();
  EXPECT_FALSE(state_->inner.project);
  EXPECT_EQ(state_->inner.wheel_config, config) << "the last project's wheel stays";
  EXPECT_EQ(state_->inner.capture, capture) << "this press's capture is dropped";
  EXPECT_EQ(summon_payload(), R"({"flicking":true,"ring":"project"})");
  EXPECT_TRUE(hl::window_visible(*app_, "wheel"));
}

// The press reads nothing of the disk: it captures the desktop, summons the
// wheel and returns. The project is found, its files read and the
// preferences saved afterwards, off the calling thread (so what the disk
// holds after the press is what counts), and the wheel's state and ring are
// answered only once that project is current, never with the one before.
TEST_F(AppHotkey, APressSummonsAtOnceAndLeavesTheDiskToTheProjectsQueue) {
  // invoke_handler answers the pages' "ring" and "wheel_state" requests. The .pelk.yml files tell
  // apart the wheel of the project before ("Stale") from the new one ("Fresh").
  hl::set_command_handler(*app_, invoke_handler);
  std::string before = dir("work/before");
  file("work/before/.pelk.yml", "wheel:\n- name: Stale\n  run: echo old\n");
  front(before);
  press();
  press();  // dismissed
  std::string shop = dir("work/shop");
  file("work/shop/src/index.ts", "");
  front(shop + "/src/index.ts - vim");
  std::promise<void> gate = hold_projects();

  fire_press();
  EXPECT_TRUE(hl::window_visible(*app_, "wheel"));
  EXPECT_EQ(summon_payload(), R"({"flicking":true,"ring":"project"})");
  // These requests stay unanswered while the gate holds the queue, because their answers wait for
  // the press's project to become current.
  auto ring = hl::invoke_later(*app_, "ring", R"({"kind":"project"})");
  auto wheel = hl::invoke_later(*app_, "wheel_state", "{}");
  EXPECT_FALSE(ring.ready() || wheel.ready()) << "answered with the project before";
  EXPECT_EQ(project_path(), before);
  EXPECT_EQ(state_->prefs.recents, Paths{before});
  // These files are written after the press but before the gate opens. They show up in the
  // answers, which proves the project's files are read only on the queue.
  file("work/shop/package.json", "{}");
  file("work/shop/.pelk.yml", "wheel:\n- name: Fresh\n  run: echo hi\n");

  gate.set_value();
  auto slices = ring.wait_for(std::chrono::seconds(10));
  auto facts = wheel.wait_for(std::chrono::seconds(10));
  ASSERT_TRUE(slices && *slices && facts && *facts);
  EXPECT_NE(slices->value().find(R"("name":"Fresh")"), std::string::npos) << slices->value();
  EXPECT_NE(facts->value().find(R"("kind":"node","name":"shop")"), std::string::npos) << facts->value();
  finish_prefs_saves(*state_, std::chrono::seconds(10));
  // The new project is put in front of the one before in the recents saved on disk.
  EXPECT_EQ(read_prefs().recents, (Paths{shop, before}));
}

// A project made current while a press's project is still being read (a link,
// the tray) stays current: the press's older change is dropped, recents and
// all.
TEST_F(AppHotkey, AChangeAskedAfterThePressIsNotUndoneByIt) {
  // set_project is called while the press's search waits at the gate. When the gate opens, the
  // press's result is dropped, so "pressed" never becomes current or enters the recents.
  std::string pressed = dir("work/pressed");
  std::string linked = dir("work/linked");
  front(pressed);
  std::promise<void> gate = hold_projects();
  fire_press();
  set_project(*app_, find_project_root(linked), Capture{});
  gate.set_value();
  state_->projects.drain();
  EXPECT_EQ(project_path(), linked);
  EXPECT_EQ(state_->prefs.recents, Paths{linked});
}

// The held time is the difference of the desktop's press and release stamps when a release event
// comes. For example 2500 - 1000 = 1500 ms gives 1.5. With the wrap, 0x40 - 0xFFFFFF00 modulo 2^32
// is 0x140 = 320 ms, which gives 0.32. Without a release event, the watcher's own clock decides.
TEST_F(AppHotkey, TheHoldRunsFromThePressToItsReleaseHoweverLateTheWatcherLooks) {
  clock_.release();
  struct Case {
    const char* what;
    std::uint32_t pressed;                  // the desktop's times, ms
    std::optional<std::uint32_t> released;  // none: the release event never comes
    int released_at_sleep;                  // the watcher's sleep after which it comes
    std::string payload;
  };
  // On a starved machine the watcher's first look comes 600 ms after the summon.
  for (const Case& c : {
           Case{"a tap seen late stays a tap", 1000, 1120, 1, R"({"held":0.12})"},
           Case{"a hold seen late is as long as it was", 1000, 2500, 1, R"({"held":1.5})"},
           Case{"the release event comes in after the key is seen up", 1000, 1150, 4, R"({"held":0.15})"},
           Case{"the desktop's clock wraps between press and release", 0xFFFFFF00u, 0x40, 1, R"({"held":0.32})"},
           Case{"no release event: until the watcher saw the key up", 1000, std::nullopt, 0, R"({"held":0.6})"},
       }) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    state_->release_clock = clock.clock();
    // On its first sleep the watcher's clock jumps 570 ms and Space is seen up. A case's release
    // event is fired after the sleep it names, and 0 fires none.
    clock.on_sleep = [&](int n) {
      if (n == 1) {
        clock.advance(std::chrono::milliseconds(570));
        hl::set_key_down(*app_, "Space", false);
      }
      if (c.released && n == c.released_at_sleep) hl::fire_hotkey(*app_, shell::KeyState::Released, *c.released);
    };
    hl::set_key_down(*app_, "Space", true);
    hl::clear_log(*app_);
    hl::fire_hotkey(*app_, shell::KeyState::Pressed, c.pressed);
    testing_support::wait_for_watchers(*state_);
    std::vector<std::string> releases;
    for (auto& e : hl::log_of(*app_, "emit"))
      if (e.args[0] == "release") releases.push_back(e.args[1]);
    // Exactly one release is emitted per press, even when the event arrives after the watcher
    // already saw the key up.
    EXPECT_EQ(releases, std::vector<std::string>{c.payload});
    // The state is pointed back at the fixture's clock, so it does not keep this iteration's
    // FakeClock, which ends with the loop body.
    dismiss_wheel(*app_);
    state_->release_clock = clock_.clock();
  }
}

}  // namespace
}  // namespace pelk
