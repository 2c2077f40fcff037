// Commands that run git answer later, from the worker, in the order they were
// called, while commands of memory answer at once; a hook that waits for a
// person fails instead of hanging, and quitting ends a hook that never ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <vector>

#include "app/wheel.hpp"
#include "base/uuid.hpp"
#include "commands/invoke.hpp"
#include "fixtures/commands/git_bed.hpp"

namespace pelk {
namespace {

using namespace std::chrono_literals;
using testing_commands::GitBed;

class CommandsWorker : public GitBed {
 protected:
  void SetUp() override {
    GitBed::SetUp();
    shell::headless::set_command_handler(*app_, invoke_handler);
  }

  // A pre-commit hook with this body (a bash script).
  void hook(const std::string& body) {
    std::string path = project_.path + "/.git/hooks/pre-commit";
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

}  // namespace
}  // namespace pelk
