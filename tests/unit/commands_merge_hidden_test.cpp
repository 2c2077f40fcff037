// What a merge must see in a job's worktree before it throws the worktree
// away, even where git is told to look away or cannot look: a submodule's
// state behind its ignore settings, a bare repository in an ignored folder,
// and an ignored folder the user may not read. On real repositories, through
// the command the jobs ring sends.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/commands/wheel_merge_bed.hpp"
#include "os/os.hpp"

namespace pelk {
namespace {

using testing_commands::WheelMergeBed;

class MergeHidden : public WheelMergeBed {
 protected:
  // A new repository at `dir` holding a commit that exists nowhere else: made
  // in a scratch repository that is pushed there and removed.
  std::string bare_with_own_commit(const std::string& dir) {
    std::string scratch = root_ + "/scratch";
    upstream(scratch);
    put("only-here.txt", dir + "\n", scratch);
    git({"add", "-A"}, scratch);
    git({"commit", "-q", "-m", "only here"}, scratch);
    std::string commit = head_of(scratch);
    EXPECT_TRUE(os::create_dirs(dir));
    git({"init", "-q", "--bare"}, dir);
    git({"push", "-q", dir, "main"}, scratch);
    std::filesystem::remove_all(scratch);
    return commit;
  }

  static constexpr const char* kOwnRepository =
      "couldn't merge | its worktree holds a git repository of its own that isn't a submodule, so nothing was "
      "merged: ";
};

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

// A bare repository the job made in an ignored folder, holding a commit that
// exists nowhere else, is a repository of its own like any other: refused,
// named, kept. So is one of which only the objects are ignored, and one in an
// ignored folder of a submodule. A folder with only some of a repository's
// names is no repository.
TEST_F(MergeHidden, ABareRepositoryInAnIgnoredFolderIsRefused) {
  put(".gitignore", "cache/\nobjects/\n");
  git({"add", ".gitignore"});
  git({"commit", "-q", "-m", "ignores"});
  const std::string lib_up = root_ + "/lib-up";
  upstream(lib_up);
  put(".gitignore", "cache/\n", lib_up);
  git({"add", ".gitignore"}, lib_up);
  git({"commit", "-q", "-m", "ignores"}, lib_up);
  git_file_ok({"submodule", "add", "-q", lib_up, "lib"});
  git({"commit", "-q", "-m", "with lib"});

  struct Case {
    const char* name;
    const char* bare;  // made in the worktree, or none
    const char* named;
  };
  const Case cases[] = {
      {"a mirror in an ignored folder", "cache/mirror.git", "cache/mirror.git/"},
      {"only its objects are ignored", "vault.git", "vault.git/"},
      {"in an ignored folder of a submodule", "lib/cache/mirror.git", "lib/cache/mirror.git/"},
      {"only HEAD and refs/", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    git({"reset", "-q", "--hard"});
    const auto [id, wt, job] = worktree_job("Mirror");
    git_file_ok({"submodule", "update", "-q", "--init"}, wt.path);
    put("a.txt", "work\n", wt.path);
    std::string bare = c.bare ? wt.path + "/" + c.bare : "";
    std::string commit;
    if (c.bare) {
      commit = bare_with_own_commit(bare);
    } else {
      put("cache/look-alike/HEAD", "ref: refs/heads/main\n", wt.path);
      ASSERT_TRUE(os::create_dirs(wt.path + "/cache/look-alike/refs/heads"));
    }

    std::string told = merge_from_wheel(id);

    if (refused_as(*c.named ? kOwnRepository : "", told, id, wt)) {
      EXPECT_EQ(told, kOwnRepository + std::string(c.named));
      EXPECT_TRUE(holds(bare, commit));
      continue;
    }
    EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
    EXPECT_FALSE(os::exists(wt.path));
  }
}

// An ignored folder the user may not read or search (a container's database
// folder): git cannot remove anything in it either, so nothing in it can be
// lost. The merge goes through with the job's change staged, the folder stays
// as it was, and the loose end names it. A readable ignored folder that holds
// a repository is refused as ever. Root reads everything: the test needs a
// user without that power.
TEST_F(MergeHidden, AnIgnoredFolderTheUserCannotReadIsLeftAsItWas) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and removes every folder";
  put(".gitignore", "data/\nbuild/\n");
  git({"add", ".gitignore"});
  git({"commit", "-q", "-m", "ignores"});

  struct Case {
    const char* name;
    const char* folder;  // holds the database's file; made unreadable
    unsigned mode;
    bool repo_beside;   // build/tool: a repository with a commit
    const char* named;  // the folder the loose end names, or the refused repository
  };
  const Case cases[] = {
      {"no one but its owner may read it", "data/pg", 0000, false, "data/pg/"},
      {"listed but not searched", "data/pg", 0444, false, "data/pg/"},
      {"the ignored folder itself, searched only", "data", 0111, false, "data/"},
      {"beside a readable ignored folder holding a repository", "data/pg", 0000, true, "build/tool/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [id, wt, job] = worktree_job("Db");
    put("a.txt", "work\n", wt.path);
    const std::string folder = wt.path + "/" + c.folder;
    put("data/pg/base/1", "the database's\n", wt.path);
    if (c.repo_beside) {
      ASSERT_TRUE(os::create_dirs(wt.path + "/build/tool"));
      git({"init", "-q", "-b", "main"}, wt.path + "/build/tool");
      git({"commit", "-q", "--allow-empty", "-m", "its own"}, wt.path + "/build/tool");
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);

    std::string told = merge_from_wheel(id);

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(text_of("data/pg/base/1", wt.path), "the database's\n");
    if (c.repo_beside) {
      EXPECT_EQ(told, kOwnRepository + std::string(c.named));
      expect_kept(id, wt);
    } else {
      EXPECT_EQ(told,
                "merged, but not cleaned up | the changes are staged in your checkout. its worktree is still at " +
                    wt.path + " (pelk can't read " + c.named + " in it).");
      EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
      EXPECT_TRUE(settled(id));
    }
    git({"reset", "-q", "--hard"});
    std::filesystem::remove_all(wt.path);
  }
}

}  // namespace
}  // namespace pelk
