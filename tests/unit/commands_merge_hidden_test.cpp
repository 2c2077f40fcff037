// What a merge must see in a job's worktree before it throws the worktree
// away, even where git is told to look away: a submodule's state behind its
// ignore settings. On real repositories, through the command the jobs ring
// sends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/commands/wheel_merge_bed.hpp"
#include "os/os.hpp"

namespace pelk {
namespace {

using testing_commands::WheelMergeBed;

class MergeHidden : public WheelMergeBed {};

// The project's submodule lib has a submodule of its own, lib/inner. An
// ignore setting for a submodule, wherever it is made (the project's
// .gitmodules, the one the job edited in its worktree, the user's config, lib's
// own config for inner), hides it from git status and git's diffs. The merge
// sees through them all: an edit or a new file the job left uncommitted in a
// submodule is refused naming where it is, and a commit it made in lib is
// carried into the checkout's lib as without the setting.
TEST_F(MergeHidden, WhatSubmoduleIgnoreSettingsHideIsSeen) {
  const std::string inner_up = root_ + "/inner-up", lib_up = root_ + "/lib-up";
  upstream(inner_up);
  upstream(lib_up);
  git_file_ok({"submodule", "add", "-q", inner_up, "inner"}, lib_up);
  git({"commit", "-q", "-m", "with inner"}, lib_up);
  git_file_ok({"submodule", "add", "-q", lib_up, "lib"});
  git({"commit", "-q", "-m", "with lib"});
  git_file_ok({"submodule", "update", "-q", "--init", "--recursive"});
  const std::string start = head_of(project_.path);

  auto edit = [this](const std::string& folder) { put("f.c", "int f = 2;\n", folder); };
  auto add = [this](const std::string& folder) { put("new.c", "int n;\n", folder); };
  struct Case {
    const char* name;
    const char* ignore;                               // submodule.lib.ignore in the project's .gitmodules
    std::vector<std::string> config;                  // the user's: scope, key, value
    std::function<void(const std::string& wt)> work;  // what the job leaves in its worktree
    const char* named;  // what the refusal names, or "" for a merge that carries lib's commit
  };
  const std::string refusal = "couldn't merge | its worktree still has uncommitted changes, so nothing was merged: ";
  const Case cases[] = {
      {"no setting", nullptr, {}, [&](const std::string& wt) { edit(wt + "/lib"); }, "lib"},
      {"ignore = dirty", "dirty", {}, [&](const std::string& wt) { edit(wt + "/lib"); }, "lib"},
      {"ignore = untracked", "untracked", {}, [&](const std::string& wt) { add(wt + "/lib"); }, "lib"},
      {"ignore = all, an edit", "all", {}, [&](const std::string& wt) { edit(wt + "/lib"); }, "lib"},
      {"ignore = all, a commit",
       "all",
       {},
       [&](const std::string& wt) {
         edit(wt + "/lib");
         git({"commit", "-q", "-am", "fixed in lib"}, wt + "/lib");
       },
       ""},
      {"the user's diff.ignoreSubmodules = all",
       nullptr,
       {"--local", "diff.ignoreSubmodules", "all"},
       [&](const std::string& wt) { edit(wt + "/lib"); },
       "lib"},
      {"the user's status.showUntrackedFiles = no",
       nullptr,
       {"--global", "status.showUntrackedFiles", "no"},
       [&](const std::string& wt) { add(wt + "/lib"); },
       "lib/new.c"},
      {"set by the job in its own .gitmodules",
       nullptr,
       {},
       [&](const std::string& wt) {
         git({"config", "-f", ".gitmodules", "submodule.lib.ignore", "dirty"}, wt);
         edit(wt + "/lib");
       },
       "lib"},
      {"set by lib for its submodule inner",
       nullptr,
       {},
       [&](const std::string& wt) {
         git({"config", "submodule.inner.ignore", "dirty"}, wt + "/lib");
         edit(wt + "/lib/inner");
       },
       "lib/inner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    git({"reset", "-q", "--hard", start});
    if (c.ignore) {
      git({"config", "-f", ".gitmodules", "submodule.lib.ignore", c.ignore});
      git({"commit", "-q", "-am", "ignore lib"});
    }
    if (!c.config.empty()) git({"config", c.config[0], c.config[1], c.config[2]});
    const auto [id, wt, job] = worktree_job("Fix lib");
    git_file_ok({"submodule", "update", "-q", "--init", "--recursive"}, wt.path);
    c.work(wt.path);
    std::string commit = head_of(wt.path + "/lib");

    std::string told = merge_from_wheel(id);

    if (!c.config.empty()) git({"config", c.config[0], "--unset", c.config[1]});
    if (*c.named) {
      EXPECT_EQ(told, refusal + c.named);
      expect_kept(id, wt);
      EXPECT_TRUE(os::exists(wt.path + "/" + c.named)) << "the job's work is still there";
      continue;
    }
    EXPECT_EQ(told.rfind("merged ✦ | ", 0), 0u) << told;
    std::string staged = git_text({"diff", "--cached", "--raw", "--no-abbrev", "--ignore-submodules=none"});
    EXPECT_NE(staged.find(" " + commit + " M\tlib\n"), std::string::npos) << staged;
    EXPECT_FALSE(os::exists(wt.path));
    EXPECT_TRUE(holds(project_.path + "/lib", commit));
  }
}

}  // namespace
}  // namespace pelk
