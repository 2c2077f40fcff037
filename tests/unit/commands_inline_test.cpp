// The commands the handler carries out itself: hide, show_menu, quit,
// clear_finished, and action results as the pages receive them.
#include <gtest/gtest.h>

#include <signal.h>

#include "commands_test_support.hpp"
#include "page_records/action_result.hpp"
#include "shell/headless/headless.hpp"
#include "views_fixture.hpp"

namespace pelk {
namespace {

namespace hl = shell::headless;
using namespace testing_support;

// Runs the handler's own commands against a headless app and reads back what they did from the
// app's log.
class CommandsInline : public CommandsApp {
 protected:
  // Flattens each log entry to its op plus at most its first two args, so an emit of ("dismiss",
  // "null") reads "emit dismiss null" and a longer payload does not change the line.
  std::vector<std::string> ops() {
    std::vector<std::string> out;
    for (const auto& e : hl::log(*app_)) {
      std::string line = e.op;
      for (std::size_t i = 0; i < e.args.size() && i < 2; ++i) line += " " + e.args[i];
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(CommandsInline, HideAndShowMenu) {
  hl::clear_log(*app_);
  ASSERT_EQ(*hl::invoke(*app_, "hide", "{}"), "null");
  // Order matters: the dismiss event goes out before the wheel window is hidden.
  EXPECT_EQ(ops(), (std::vector<std::string>{"emit dismiss null", "hide wheel"}));
  hl::clear_log(*app_);
  ASSERT_EQ(*hl::invoke(*app_, "show_menu", "{}"), "null");
  EXPECT_TRUE(hl::window_visible(*app_, "menu"));
  auto log = ops();
  ASSERT_FALSE(log.empty());
  // Only the first entry is checked, since showing the menu may log more steps after the dismiss.
  EXPECT_EQ(log.front(), "emit dismiss null");
}

TEST_F(CommandsInline, QuitEndsRunningJobsBeforeTheExit) {
  auto child = testing_support::spawn_sleeper();
  ASSERT_TRUE(child.ok()) << child.error();
  // Records the sleeper's pid as the running process of job 1, so quit has a live process to end.
  state_->jobs->with_jobs([&](JobTable& t) { t.running[fixed_id(1)] = static_cast<std::uint32_t>(child->pid); });
  ASSERT_EQ(*hl::invoke(*app_, "quit", "{}"), "null");
  auto code = os::wait_exit_keep(child->pid);
  ASSERT_TRUE(code.ok());
  // A child killed by a signal is reported as 128 plus the signal, so SIGKILL (9) gives 137.
  EXPECT_EQ(*code, 128 + SIGKILL);
  // The child is reaped here, after its exit code was read.
  os::reap(child->pid);
  EXPECT_EQ(hl::exit_code(*app_), 0);
  // Quit goes straight to exit with code 0, without hiding a window first.
  EXPECT_TRUE(hl::log_of(*app_, "hide").empty()) << "no window is hidden first";
}

// Of jobs 1 to 6, only the two running ones and the failed job whose worktree is not yet settled
// stay. Succeeded, in-terminal and the settled copy of job 2 are cleared.
TEST_F(CommandsInline, ClearFinishedKeepsRunningJobsAndWaitingWorktrees) {
  JobRegistry& reg = *state_->jobs;
  add_job(reg, fixture_job(1, "running", JobStatus::Running));
  Job waiting = fixture_job(2, "failed with a worktree", JobStatus::Failed);
  waiting.worktree = fixture_worktree(2);
  add_job(reg, waiting);
  add_job(reg, fixture_job(3, "served", JobStatus::Succeeded));
  add_job(reg, fixture_job(4, "in a terminal", JobStatus::InTerminal));
  Job merged = waiting;
  merged.id = fixed_id(5);
  merged.settled = true;
  add_job(reg, merged);
  add_job(reg, fixture_job(6, "running too", JobStatus::Running));
  reg.with_jobs([](JobTable& t) {
    t.running[fixed_id(1)] = 999999;
    // A pending step under id 7 that refers to job 3; it is still there after job 3 is cleared.
    t.pending.emplace(fixed_id(7), PendingStep{Recipe{"next"}, "next?", fixed_id(3)});
  });
  auto titles = [&] {
    std::vector<std::string> out;
    reg.with_jobs([&](JobTable& t) {
      for (const Job& j : t.jobs) out.push_back(j.title);
    });
    return out;
  };
  hl::clear_log(*app_);
  ASSERT_EQ(*hl::invoke(*app_, "clear_finished", "{}"), "null");
  EXPECT_EQ(titles(), (std::vector<std::string>{"running", "failed with a worktree", "running too"}));
  // Job 1's running entry survives because job 1 itself is kept.
  EXPECT_EQ(reg.with_jobs([](JobTable& t) { return t.running.size(); }), 1u);
  EXPECT_EQ(reg.with_jobs([](JobTable& t) { return t.pending.size(); }), 1u);
  // A single `jobs` emit covers the whole clear.
  EXPECT_EQ(hl::log_of(*app_, "emit").size(), 1u);
  // Nothing left to clear: `jobs` goes out all the same.
  hl::clear_log(*app_);
  ASSERT_EQ(*hl::invoke(*app_, "clear_finished", "{}"), "null");
  EXPECT_EQ(titles().size(), 3u);
  ASSERT_EQ(hl::log_of(*app_, "emit").size(), 1u);
  EXPECT_EQ(hl::log_of(*app_, "emit")[0].args[0], "jobs");
}

TEST(ViewsActionResult, WireForms) {
  auto text = [](Result<ActionResult> r) {
    auto out = write_action_result(std::move(r));
    return out.ok() ? *out : "error " + out.error();
  };
  EXPECT_EQ(text(ActionResult::close()), R"({"then":"close"})");
  EXPECT_EQ(text(ActionResult::stay()), R"({"then":"stay"})");
  // An empty push with no served job writes its slices as [] and served as null.
  EXPECT_EQ(text(ActionResult::push({}, std::nullopt)), R"({"then":"push","slices":[],"served":null})");
  JobRegistry reg;
  auto views = build_slice_views({Recipe{"x"}}, reg);
  // The served uuid is written lower-case and without the braces it was parsed with.
  EXPECT_EQ(text(ActionResult::push(views, *parse_uuid("{0F8FAD5B-D9CB-469F-A165-70867728950E}"))),
            R"({"then":"push","slices":[{"recipe":{"name":"x"},"children":[],"needsInput":false,"confirm":null,)"
            R"("subtitle":"via claude","jobStatus":null,"jobWord":null,"alert":false}],)"
            R"("served":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
  const std::string nasty = "that \"job\"\\ is\ngone";
  // A failed result passes its message through raw, while error_text_value below escapes the
  // quotes, backslash and newline as a JSON string.
  EXPECT_EQ(text(Result<ActionResult>(fail(nasty))), "error " + nasty);
  EXPECT_EQ(error_text_value(nasty), R"("that \"job\"\\ is\ngone")");
}

}  // namespace
}  // namespace pelk
