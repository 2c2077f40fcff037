// Commands that run git answer later, from the worker, in the order they were
// called, while commands of memory and "stop" answer at once; a hook that
// waits for a person fails instead of hanging, a hook's background process
// never holds a command, and quitting ends a hook that never ends and never
// waits on a worker that waits for the UI thread.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <vector>

#include "app/wheel.hpp"
#include "base/uuid.hpp"
#include "commands/invoke.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "jobs/launch.hpp"
#include "support/stray.hpp"

namespace pelk {
namespace {

using namespace std::chrono_literals;
using testing_commands::GitBed;
using testing_jobs::wait_until;
namespace hl = shell::headless;

class CommandsWorker : public GitBed {
 protected:
  void SetUp() override {
    GitBed::SetUp();
    shell::headless::set_command_handler(*app_, invoke_handler);
  }

  // A hook of the project's repository (pre-commit by default) with this
  // body (a bash script).
  void hook(const std::string& body, const std::string& name = "pre-commit") {
    std::string path = project_.path + "/.git/hooks/" + name;
    ASSERT_TRUE(os::write_file_atomic(path, "#!/bin/bash\n" + body + "\n"));
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
  }

  // A worktree job with work left to commit, so its merge runs the hook.
  Uuid job_to_merge() {
    auto made = worktree_job("Tidy up");
    put("new.txt", "fresh\n", made.wt.path);
    return made.id;
  }

  shell::headless::PendingAnswer merge_later(const Uuid& id) {
    return shell::headless::invoke_later(*app_, "pelk_action", R"({"run":"merge:)" + hyphenated(id) + "\"}");
  }

  // The project current, with the fake agent under the name "fake".
  void make_current(const std::string& command) {
    with_inner(*state_, [&](WheelSession& in) {
      in.project = project_;
      in.agent_table = agents("fake", command);
    });
  }

  // A job whose agent runs until the test ends it.
  Uuid running_job() {
    auto id = launch_recipe(*state_, recipe("Runaway", "fake", "x"), project_,
                            agents("fake", "fake-agent --wait-for " + root_ + "/never"), Capture{}, {});
    EXPECT_TRUE(id);
    EXPECT_TRUE(wait_until([&] { return state_->jobs->with_jobs([&](JobTable& t) { return t.running.count(*id); }); }));
    return id.value_or(Uuid{});
  }

  std::vector<std::string> notices() {
    std::vector<std::string> out;
    for (const auto& e : shell::headless::log_of(*app_, "notify")) out.push_back(e.args.at(0));
    return out;
  }
};

// The merge waits on its hook; the wheel's state answers meanwhile; the
// merge's answer and notification come once the hook is done.
TEST_F(CommandsWorker, MergeAnswersAfterItsHookWhileMemoryCommandsAnswerAtOnce) {
  std::string gate = root_ + "/gate";
  hook("while [ ! -e '" + gate + "' ]; do sleep 0.02; done");
  Uuid id = job_to_merge();

  auto merged = merge_later(id);
  EXPECT_FALSE(merged.wait_for(200ms)) << "answered before its hook ended";
  auto state = shell::headless::invoke_later(*app_, "wheel_state", "{}");
  EXPECT_TRUE(state.ready()) << "a command of memory waited on the worker";
  EXPECT_TRUE(notices().empty());

  ASSERT_TRUE(os::write_file_atomic(gate, ""));
  auto answer = merged.wait_for(30s);
  ASSERT_TRUE(answer);
  ASSERT_TRUE(*answer) << answer->error();
  EXPECT_EQ(**answer, R"({"then":"close"})");
  EXPECT_EQ(notices(), std::vector<std::string>{"merged ✦"});
}

// A merge that waited on its hook closes the wheel it was chosen on when it
// is done, never a wheel summoned while it waited.
TEST_F(CommandsWorker, ALateAnswerClosesOnlyTheWheelItCameFrom) {
  std::string gate = root_ + "/gate";
  hook("while [ ! -e '" + gate + "' ]; do sleep 0.02; done");
  struct Case {
    const char* what;
    bool summoned_again;
    bool wheel_up_after;
  };
  for (const Case& c : {Case{"the same wheel is still up: it closes", false, false},
                        Case{"dismissed and summoned again meanwhile: the new one stays", true, true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(gate);
    Uuid id = job_to_merge();
    summon_wheel(*app_, false, Ring::Jobs);
    auto merged = merge_later(id);
    if (c.summoned_again) {
      dismiss_wheel(*app_);
      summon_wheel(*app_, false, Ring::Project);
    }
    ASSERT_TRUE(os::write_file_atomic(gate, ""));
    auto answer = merged.wait_for(30s);
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, R"({"then":"close"})");
    EXPECT_EQ(shell::headless::window_visible(*app_, "wheel"), c.wheel_up_after);
    EXPECT_EQ(with_inner(*state_, [](WheelSession& in) { return in.wheel_open; }), c.wheel_up_after);
    dismiss_wheel(*app_);
  }
}

// Answers come in the order of the calls, whatever each one does; an argument
// that cannot be read is refused at once, ahead of the queue.
TEST_F(CommandsWorker, AnswersInTheOrderOfTheQueuedWork) {
  std::string gate = root_ + "/gate";
  hook("while [ ! -e '" + gate + "' ]; do sleep 0.02; done");
  Uuid id = job_to_merge();

  std::mutex m;
  std::vector<std::string> order;
  auto call = [&](std::string name, std::string args) {
    invoke_handler(*app_, shell::CommandCall{name, "wheel", false, args},
                   shell::Reply([&, name](shell::CommandAnswer a) {
                     std::lock_guard g(m);
                     order.push_back(name + (a && *a ? "" : " refused"));
                   }));
  };
  call("pelk_action", R"({"run":"merge:)" + hyphenated(id) + "\"}");
  call("viewer_text", R"({"kind":"diff","arg":"tree:)" + project_.path + "\"}");
  call("edit_wheel", "{}");
  call("viewer_text", R"({"kind":7})");
  call("ring", R"({"kind":"project"})");
  {
    std::lock_guard g(m);
    EXPECT_EQ(order, (std::vector<std::string>{"viewer_text refused", "ring"}));
  }
  ASSERT_TRUE(os::write_file_atomic(gate, ""));
  state_->work.drain();
  std::lock_guard g(m);
  EXPECT_EQ(order,
            (std::vector<std::string>{"viewer_text refused", "ring", "pelk_action", "viewer_text", "edit_wheel"}));
}

// git runs with no terminal and an empty standard input: a hook that asks a
// question fails the merge at once, even when the program's own standard
// input would never answer.
TEST_F(CommandsWorker, HookWaitingOnStandardInputFailsInsteadOfHanging) {
  int never[2];
  ASSERT_EQ(::pipe(never), 0);
  int saved = ::dup(0);
  ASSERT_GE(::dup2(never[0], 0), 0);
  hook("read -r answer && [ \"$answer\" = yes ]");
  Uuid id = job_to_merge();

  auto answer = merge_later(id).wait_for(30s);
  ::dup2(saved, 0);
  ::close(saved);
  ::close(never[0]);
  ::close(never[1]);
  ASSERT_TRUE(answer) << "the merge hung on its hook";
  EXPECT_EQ(notices(), std::vector<std::string>{"couldn't merge"});
}

// Quitting ends a hook that never ends: the quit returns at once and the merge
// fails with git's text instead of holding the program.
TEST_F(CommandsWorker, QuitEndsAHookThatNeverEnds) {
  std::string started = root_ + "/started";
  hook("touch '" + started + "'; sleep 600");
  Uuid id = job_to_merge();

  auto merged = merge_later(id);
  ASSERT_TRUE(testing_jobs::wait_until([&] { return os::exists(started); }));
  auto before = std::chrono::steady_clock::now();
  ASSERT_TRUE(shell::headless::invoke(*app_, "quit", "{}"));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  auto answer = merged.wait_for(1s);
  ASSERT_TRUE(answer);
  EXPECT_EQ(notices(), std::vector<std::string>{"couldn't merge"});
  // Nothing more runs on the worker once the program quits.
  auto later = shell::headless::invoke_later(*app_, "edit_wheel", "{}").wait_for(1s);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->error(), shell::kCommandDropped);
}

// "stop" only signals: it answers at once and the job ends while a merge
// still waits on its hook, on a worker that is busy.
TEST_F(CommandsWorker, StopAnswersAtOnceWhileAMergeWaitsOnItsHook) {
  std::string gate = root_ + "/gate";
  hook("touch '" + root_ + "/hook-started'; while [ ! -e '" + gate + "' ]; do sleep 0.02; done");
  Uuid merged_id = job_to_merge();
  Uuid runaway = running_job();

  auto merged = merge_later(merged_id);
  ASSERT_TRUE(wait_until([&] { return os::exists(root_ + "/hook-started"); }));
  auto stopped = hl::invoke_later(*app_, "pelk_action", R"({"run":"stop:)" + hyphenated(runaway) + "\"}");
  auto answer = stopped.wait_for(5s);
  bool ended = answer && wait_until([&] { return job(runaway)->status != JobStatus::Running; }, 10s);
  bool hook_still_waits = !merged.ready();
  ASSERT_TRUE(os::write_file_atomic(gate, ""));
  ASSERT_TRUE(answer) << "stop waited behind the merge";
  EXPECT_EQ(**answer, R"({"then":"close"})");
  EXPECT_TRUE(ended);
  EXPECT_TRUE(hook_still_waits);
  EXPECT_EQ(finished(runaway).exit_code, 137);
  ASSERT_TRUE(merged.wait_for(30s));
}

// A checkout hook that leaves a background process holding git's standard
// error (an indexer): the worktree launch answers once git is done, its job
// starts, and quitting afterwards returns.
TEST_F(CommandsWorker, AHooksBackgroundProcessHoldsNoLaunch) {
  testing_support::Stray indexer(root_ + "/indexer.pid");
  hook(testing_support::stray_words(root_ + "/indexer.pid"), "post-checkout");
  make_current("fake-agent --wait-for " + root_ + "/never");

  auto launched = hl::invoke_later(*app_, "run_recipe",
                                   R"({"recipe":{"name":"Index","agent":"fake","run":"x","worktree":true}})");
  bool in_time = false;
  auto answer = testing_support::within(20s, indexer, in_time, [&] { return launched.wait_for(30s); });
  EXPECT_TRUE(in_time) << "the launch waited on the hook's background process";
  ASSERT_TRUE(answer);
  EXPECT_TRUE(*answer) << answer->error();
  EXPECT_TRUE(indexer.running());
  auto started = jobs();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_TRUE(started.front().worktree);
  EXPECT_TRUE(hl::invoke(*app_, "quit", "{}"));
  EXPECT_EQ(finished(started.front().id).exit_code, 137);
}

// A launch whose {screenshot} asks the UI thread for the screen while the UI
// thread is busy: quitting on the UI thread returns at once, the request
// fails, the launch goes on without a picture and its job is ended as it
// starts.
TEST_F(CommandsWorker, QuitWhileALaunchWaitsForTheUiThread) {
  make_current("fake-agent --wait-for " + root_ + "/never");
  hl::set_monitors(*app_, {shell::Monitor{{0, 0, 800, 600}, {0, 0, 800, 600}, 1.0}}, 0);
  hl::hold_ui(*app_, true);
  auto launched = hl::invoke_later(*app_, "run_recipe",
                                   R"({"recipe":{"name":"Look","agent":"fake","run":"see {screenshot}"}})");
  ASSERT_TRUE(wait_until([&] { return hl::held_ui_requests(*app_) == 1; })) << "the launch never asked for the screen";

  auto quit = std::async(std::launch::async, [&] { return hl::invoke(*app_, "quit", "{}"); });
  bool in_time = quit.wait_for(10s) == std::future_status::ready;
  if (!in_time) hl::hold_ui(*app_, false);  // lets a quit that waits go
  EXPECT_TRUE(in_time) << "quit waited on a worker that waits for the UI thread";
  EXPECT_TRUE(quit.get());
  EXPECT_EQ(hl::exit_code(*app_), 0);

  auto answer = launched.wait_for(10s);
  ASSERT_TRUE(answer);
  auto started = jobs();
  ASSERT_EQ(started.size(), 1u);
  Job look = finished(started.front().id);
  EXPECT_EQ(look.prompt, "see (screenshot unavailable)");
  EXPECT_EQ(look.exit_code, 137);
  hl::hold_ui(*app_, false);
}

}  // namespace
}  // namespace pelk
