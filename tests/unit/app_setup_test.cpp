/*
 * Drives the program's setup and run loop through the headless shell. setup_app builds the shared
 * state and registers the hotkey, the link scheme and the tray, and it must succeed before tray
 * clicks or menu items are handled. The tests then fire tray clicks, second starts, run events and
 * the quit item, and read the effects from the shell's log, window visibility and exit code.
 * Preferences come from .pelk/windows.json under a temporary home, and the quit test uses /proc to
 * check that a job's whole process group has ended.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/link_events.hpp"
#include "app/setup.hpp"
#include "app/tray.hpp"
#include "app/wheel.hpp"
#include "app_test_support.hpp"
#include "jobs/job.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace pelk {
namespace {

namespace fs = std::filesystem;
namespace hl = shell::headless;

// Processes of the group that are not zombies.
int live_members(int pgid) {
  // Each all-digit /proc entry is a process. Its stat text is split after the last ')' because the
  // command name before it may hold spaces or parentheses, and the fields after it are the state,
  // the parent pid and the group id.
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0, pgrp = 0;
    // A zombie has exited but is not yet reaped, so it does not count.
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) == 3 && pgrp == pgid && state != 'Z')
      ++n;
  }
  return n;
}

class AppSetup : public testing_support::TempHome {
 protected:
  void write_prefs(const std::string& text) { file(".pelk/windows.json", text); }
};

TEST_F(AppSetup, BuildsTheRunningProgramFromNothing) {
  auto app = hl::make_app();
  ASSERT_TRUE(setup_app(*app).ok());

  auto state = shell::app_state(*app);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->app, app.get());
  ASSERT_TRUE(state->jobs);
  EXPECT_TRUE(state->jobs->with_jobs([](JobTable& t) { return t.jobs.empty(); }));
  // Without a file the preferences are the defaults, and every wheel field starts empty.
  EXPECT_EQ(state->prefs, Prefs{});
  EXPECT_FALSE(state->inner.project);
  EXPECT_FALSE(state->inner.wheel_open);
  EXPECT_FALSE(state->inner.summoned_at);
  EXPECT_TRUE(state->inner.wheel_config.wheel.empty());
  EXPECT_FALSE(state->inner.wheel_config.race);

  auto hotkey = hl::registered_shortcut(*app);
  ASSERT_TRUE(hotkey);
  // With no hotkey in the preferences, Ctrl+Alt+Space is registered.
  EXPECT_EQ(hotkey->key, "Space");
  EXPECT_EQ(hotkey->mods, shell::ModCtrl | shell::ModAlt);
  EXPECT_EQ(hl::registered_schemes(*app), std::vector<std::string>{"pelk"});

  auto tray = hl::tray_icon(*app);
  ASSERT_TRUE(tray);
  EXPECT_EQ(tray->id, "pelk");
  EXPECT_EQ(tray->tooltip, "pelk");
  EXPECT_FALSE(tray->menu_on_left_click);
  EXPECT_TRUE(tray->icon_png);
  ASSERT_EQ(tray->menu.items.size(), 2u);
  EXPECT_EQ(tray->menu.items[0].id, "open");
  EXPECT_EQ(tray->menu.items[0].text, "open the wheel");
  EXPECT_EQ(tray->menu.items[1].id, "quit");
  EXPECT_EQ(tray->menu.items[1].text, "quit pelk");
  for (const auto& item : tray->menu.items) {
    EXPECT_TRUE(item.enabled);
    EXPECT_FALSE(item.accelerator);
  }

  EXPECT_TRUE(hl::log_of(*app, "notify").empty());
  EXPECT_FALSE(hl::window_visible(*app, "wheel"));
  EXPECT_FALSE(hl::window_visible(*app, "menu"));
  EXPECT_FALSE(fs::exists(home_ / ".pelk" / "windows.json")) << "setup never writes the preferences";
}

TEST_F(AppSetup, TakesThePreferencesFromTheFile) {
  // The file is taken as written: the duplicate recent is not merged, and the text "Ctrl+Alt+Z"
  // yields the key Z.
  write_prefs(R"({"recents":["/nowhere/a","/nowhere/a"],"hotkey":"Ctrl+Alt+Z"})");
  auto app = hl::make_app();
  ASSERT_TRUE(setup_app(*app).ok());
  auto state = shell::app_state(*app);
  EXPECT_EQ(state->prefs.recents, (std::vector<std::string>{"/nowhere/a", "/nowhere/a"}));
  EXPECT_EQ(hl::registered_shortcut(*app)->key, "Z");
}

TEST_F(AppSetup, AHotkeyThatCannotBeHadIsToldAndStartUpGoesOn) {
  struct Case {
    std::string prefs;
    std::optional<std::string> refusal;
    std::string body;
  };
  // A refusal by the system puts the refusal text in the body. A bad hotkey text gives that text,
  // a colon and the reason, so an empty hotkey starts the body with ": ". Setup still succeeds and
  // no shortcut is registered.
  for (const Case& c :
       {Case{"", "the combination is held by another program",
             "the combination is held by another program. pick another from the tray menu."},
        Case{R"({"hotkey":""})", std::nullopt, ": the hotkey is empty. pick another from the tray menu."},
        Case{R"({"hotkey":"Ctrl+Nope"})", std::nullopt,
             "Ctrl+Nope: unknown key `Nope`. pick another from the tray menu."}}) {
    write_prefs(c.prefs);
    auto app = hl::make_app();
    hl::refuse_shortcuts(*app, c.refusal);
    ASSERT_TRUE(setup_app(*app).ok());
    EXPECT_EQ(hl::log_of(*app, "notify"), (std::vector<hl::Entry>{{"notify", {"hotkey's taken", c.body}}}));
    EXPECT_FALSE(hl::registered_shortcut(*app));
    EXPECT_TRUE(hl::tray_icon(*app)) << "the tray still comes up";
  }
}

TEST_F(AppSetup, WithoutAnIconTheProgramEnds) {
  auto config = hl::test_config();
  config.default_icon.reset();
  auto app = hl::make_app(config);
  Status s = setup_app(*app);
  ASSERT_FALSE(s.ok());
  // Setup fails with the error "icon" when the configuration has no default icon.
  EXPECT_EQ(s.error(), "icon");
}

TEST_F(AppSetup, MissingWindowsGetNoHandlers) {
  auto app = hl::make_app();
  hl::remove_window(*app, "menu");
  // Setup gives no handlers to a window that does not exist, and still succeeds.
  EXPECT_TRUE(setup_app(*app).ok());
}

TEST_F(AppSetup, TheTrayTogglesThePanelBesideTheIcon) {
  auto app = hl::make_app();
  shell::TrayClick down{{1200, 0, 24, 22}, shell::MouseButton::Left, shell::ButtonState::Down};
  // Before setup there is no tray icon or menu, so both fire calls report nothing handled.
  EXPECT_FALSE(hl::fire_tray_click(*app, down)) << "no tray icon before setup";
  EXPECT_FALSE(hl::fire_tray_menu(*app, "quit"));
  ASSERT_TRUE(setup_app(*app).ok());
  ASSERT_TRUE(hl::fire_tray_click(*app, down));
  EXPECT_FALSE(hl::window_visible(*app, "menu")) << "a press does nothing";
  // The press still records the icon's rect, which later placement uses.
  EXPECT_EQ(hl::tray_rect(*app), down.rect);

  hl::clear_log(*app);
  shell::TrayClick up = down;
  up.state = shell::ButtonState::Up;
  ASSERT_TRUE(hl::fire_tray_click(*app, up));
  // On release the panel is moved beside the icon, told which side it is on, refreshed, shown and
  // focused, in this order. The next release hides it.
  EXPECT_EQ(hl::log(*app), (std::vector<hl::Entry>{{"move", {"menu", "1042,22"}},
                                                   {"emit", {"panel_at_tray", R"("below")"}},
                                                   {"emit", {"refresh", "null"}},
                                                   {"show", {"menu"}},
                                                   {"focus", {"menu"}}}));
  ASSERT_TRUE(hl::fire_tray_click(*app, up));
  EXPECT_FALSE(hl::window_visible(*app, "menu"));

  // A tray at the bottom: the panel goes above the icon and is told so.
  hl::clear_log(*app);
  shell::TrayClick bottom = up;
  bottom.rect.y = 1058;
  ASSERT_TRUE(hl::fire_tray_click(*app, bottom));
  // Only y follows the icon: x stays 1042 because the icon's x is unchanged.
  EXPECT_EQ(hl::log_of(*app, "move"), (std::vector<hl::Entry>{{"move", {"menu", "1042,498"}}}));
  EXPECT_EQ(hl::log_of(*app, "emit"),
            (std::vector<hl::Entry>{{"emit", {"panel_at_tray", R"("above")"}}, {"emit", {"refresh", "null"}}}));
  // Hides the panel again, so the right-click check starts from a hidden panel.
  ASSERT_TRUE(hl::fire_tray_click(*app, bottom));

  shell::TrayClick right = up;
  right.button = shell::MouseButton::Right;
  ASSERT_TRUE(hl::fire_tray_click(*app, right));
  EXPECT_FALSE(hl::window_visible(*app, "menu")) << "the right button only opens the menu";
}

TEST_F(AppSetup, ASecondStartWithoutALinkTogglesThePanel) {
  auto app = hl::make_app();
  ASSERT_TRUE(setup_app(*app).ok());
  on_second_instance(*app, {"pelk", "--whatever"}, "/tmp");
  EXPECT_TRUE(hl::window_visible(*app, "menu"));
  // Before any tray event the panel opens unplaced, drawn as it was.
  EXPECT_EQ(hl::log_of(*app, "emit"), (std::vector<hl::Entry>{{"emit", {"refresh", "null"}}}));
  // A second plain start hides the panel that the first one showed.
  on_second_instance(*app, {"pelk"}, "/tmp");
  EXPECT_FALSE(hl::window_visible(*app, "menu"));
}

TEST_F(AppSetup, QuitEndsEveryRunningJobThenExitsWithZero) {
  auto app = hl::make_app();
  ASSERT_TRUE(setup_app(*app).ok());
  auto state = shell::app_state(*app);

  os::SpawnOptions o;
  o.program = "/bin/sh";
  // The shell starts one sleep in the background and one in the foreground, so its group holds
  // more than one process to end.
  o.args = {"-c", "sleep 100 & sleep 100"};
  o.stdout_mode = os::Stdio::Null;
  o.stderr_mode = os::Stdio::Null;
  auto child = os::spawn_process(o);
  ASSERT_TRUE(child.ok()) << child.error();
  // Registering the shell's pid as a running job is what makes quit end it.
  state->jobs->with_jobs([&](JobTable& t) { t.running[os::new_uuid()] = static_cast<std::uint32_t>(child->pid); });

  ASSERT_TRUE(hl::fire_tray_menu(*app, "quit"));
  EXPECT_EQ(hl::exit_code(*app), 0);
  // The exit code is read before the pid is reaped. 128 + SIGKILL shows the shell was killed
  // rather than ending on its own.
  auto code = os::wait_exit_keep(child->pid);
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(*code, 128 + SIGKILL);
  os::reap(child->pid);
  // The orphaned grandchild is reaped by whoever adopts it, so it may linger
  // as a zombie for a moment: only running members count.
  bool gone = false;
  // Polls up to 250 times at 20 ms, about five seconds, for the group to have no running member.
  // The shell's pid serves as the group id.
  for (int i = 0; i < 250 && !gone; ++i) {
    gone = live_members(child->pid) == 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the whole group is gone";
}

TEST(AppRun, ExitNeedsACode) {
  shell::RunEvent no_code{shell::RunEvent::Kind::ExitRequested, std::nullopt};
  shell::RunEvent with_code{shell::RunEvent::Kind::ExitRequested, 0};
  shell::RunEvent ready{shell::RunEvent::Kind::Ready};
  auto app = hl::make_app();
  // An exit request without a code gets prevent_exit set, one with a code does not, and other
  // events are left alone.
  on_run_event(*app, no_code);
  on_run_event(*app, with_code);
  on_run_event(*app, ready);
  EXPECT_TRUE(no_code.prevent_exit);
  EXPECT_FALSE(with_code.prevent_exit);
  EXPECT_FALSE(ready.prevent_exit);
}

TEST(AppRun, FacilitiesComeInTheirOrder) {
  using F = shell::Facility;
  EXPECT_EQ(app_facilities(),
            (std::vector<F>{F::SingleInstance, F::LinkScheme, F::Opener, F::Notifications, F::GlobalHotkey,
                            F::TrayPlacement, F::Dialogs, F::Updater, F::Autostart}));
}

TEST_F(AppSetup, TheLoopOutlivesClosedWindowsAndEndsOnQuit) {
  shell::Builder b;
  b.facilities = app_facilities();
  b.setup = [](shell::App& a) { return setup_app(a); };
  auto built = shell::build_app(std::move(b), hl::test_config(), {"pelk"});
  ASSERT_TRUE(built.ok());
  auto app = *built;
  std::optional<int> code;
  // The loop runs on its own thread and stores its exit code for the check after join.
  std::thread loop([&] { code = shell::run_app_loop(*app, on_run_event); });
  // Setup runs on the loop's thread: the user can quit once it has made the
  // tray icon, however slow the build.
  bool ready = false;
  // Polls up to 6000 times at 5 ms, about thirty seconds, for the tray icon.
  for (int i = 0; i < 6000 && !ready; ++i) {
    ready = hl::tray_icon(*app).has_value();
    if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(ready);
  EXPECT_TRUE(hl::request_exit_without_code(*app)) << "the last window closing is refused";
  Status quit = hl::fire_tray_menu(*app, "quit");
  EXPECT_TRUE(quit.ok());
  if (!quit) shell::exit_app(*app, 1);  // end the loop rather than hang
  loop.join();
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace pelk
