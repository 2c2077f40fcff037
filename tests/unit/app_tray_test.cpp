// Opening the wheel from the tray, and ending jobs when quitting.
#include <gtest/gtest.h>

#include <signal.h>

#include "app/setup.hpp"
#include "app/tray.hpp"
#include "app_test_support.hpp"
#include "jobs/kill_jobs.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "state/app_state.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using Paths = std::vector<std::string>;

// Fixture on a fully set-up app; summon_payload scans the headless log's emit entries, where
// args[0] is the event name and args[1] its JSON payload, and returns the first "summon" payload,
// or an empty string if there was none.
class AppTray : public testing_support::SetUpApp {
 protected:
  void SetUp() override { SetUpApp::SetUp(); }
  std::string summon_payload() {
    for (auto& e : hl::log_of(*app_, "emit"))
      if (e.args[0] == "summon") return e.args[1];
    return "";
  }
};

// The recents are a missing folder, then app, then other. The missing one is skipped, app becomes
// current and moves to the front, and the missing entry is kept rather than dropped.
TEST_F(AppTray, OpenTheWheelMakesTheFirstExistingRecentCurrent) {
  std::string app = dir("work/app");
  std::string other = dir("work/other");
  set_recents({home() + "/gone", app, other});
  shell::show_window(*app_, "menu");
  // Cleared so the summon found later comes from this open alone.
  hl::clear_log(*app_);

  ASSERT_TRUE(hl::fire_tray_menu(*app_, "open"));
  EXPECT_FALSE(hl::window_visible(*app_, "menu"));
  ASSERT_TRUE(state_->inner.project);
  EXPECT_EQ(state_->inner.project->path, app);
  EXPECT_EQ(state_->prefs.recents, (Paths{app, home() + "/gone", other}));
  EXPECT_EQ(summon_payload(), R"({"flicking":false,"ring":"project"})");
  // Opening from the tray is not a flick, so no held phase starts and summoned_at stays empty.
  EXPECT_FALSE(state_->inner.summoned_at);
}

TEST_F(AppTray, ACurrentProjectStaysAsItIs) {
  std::string app = dir("work/app");
  std::string other = dir("work/other");
  state_->inner.project = Project{other, ProjectKind::Generic, "other"};
  set_recents({app, other});
  hl::clear_log(*app_);
  // The ring passed in reaches the page as "jobs", while the project and the order of recents are
  // left alone.
  open_wheel_with_ring(*app_, Ring::Jobs);
  EXPECT_EQ(state_->inner.project->path, other) << "not reloaded";
  EXPECT_EQ(state_->prefs.recents, (Paths{app, other})) << "not reordered";
  EXPECT_EQ(summon_payload(), R"({"flicking":false,"ring":"jobs"})");
  EXPECT_FALSE(std::filesystem::exists(home() + "/.pelk/windows.json"));
}

TEST_F(AppTray, WithoutAnyProjectTheWheelOpensEmpty) {
  set_recents({home() + "/gone"});
  open_wheel_with_ring(*app_, std::nullopt);
  EXPECT_FALSE(state_->inner.project);
  EXPECT_TRUE(hl::window_visible(*app_, "wheel"));
  hl::remove_window(*app_, "menu");
  // With the menu window gone there is nothing to hide, yet the wheel is still shown.
  open_wheel_with_ring(*app_, std::nullopt);  // no panel to hide: still opens
  EXPECT_TRUE(hl::window_visible(*app_, "wheel"));
}

// kill_job_tree acts only when the registry lists this id with exactly this pid; the three calls
// before the listing miss on the id, the pid or both.
TEST(AppKillJobTree, OnlyAJobsOwnListedProcessIsKilled) {
  auto child = testing_support::spawn_sleeper();
  ASSERT_TRUE(child.ok()) << child.error();
  auto pid = static_cast<std::uint32_t>(child->pid);
  JobRegistry reg;
  Uuid id = os::new_uuid();

  kill_job_tree(reg, id, pid);  // not listed (its waiter already removed it)
  reg.with_jobs([&](JobTable& t) { t.running[id] = pid + 1; });
  kill_job_tree(reg, id, pid);  // listed with another process
  kill_job_tree(reg, os::new_uuid(), pid);
  // Signal 0 only checks that the process exists.
  EXPECT_EQ(::kill(child->pid, 0), 0) << "still running";

  reg.with_jobs([&](JobTable& t) { t.running[id] = pid; });
  kill_job_tree(reg, id, pid);
  auto code = os::wait_exit_keep(child->pid);
  ASSERT_TRUE(code.ok());
  // A child ended by SIGKILL is reported as 128 plus the signal number.
  EXPECT_EQ(*code, 128 + SIGKILL);
  os::reap(child->pid);
}

}  // namespace
}  // namespace pelk
