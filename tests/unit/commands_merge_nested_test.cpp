// A merge loses no repository the job made and no commit it made inside a
// submodule, on real repositories and through the command the pages send:
// a repository inside an ignored folder is refused like an untracked one,
// and a submodule commit only the worktree holds is carried into the
// checkout's copy of the submodule before the worktree goes, or the merge is
// refused and the worktree kept.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures/commands/wheel_merge_bed.hpp"
#include "jobs/nested_repos.hpp"
#include "os/os.hpp"

namespace pelk {
namespace {

using testing_commands::WheelMergeBed;

class MergeNested : public WheelMergeBed {};

// A repository of the job's own inside an ignored folder: the merge refuses,
// naming it, and the repository keeps its commit. A link in an ignored folder
// to a repository elsewhere is never followed.
TEST_F(MergeNested, ARepositoryInsideAnIgnoredFolderIsRefused) {
  put(".gitignore", "build/\nnode_modules/\ntool/\n");
  git({"add", ".gitignore"});
  git({"commit", "-q", "-m", "ignores"});
  std::string elsewhere = root_ + "/elsewhere";
  ASSERT_TRUE(os::create_dirs(elsewhere));
  git({"init", "-q", "-b", "main"}, elsewhere);

  struct Case {
    const char* name;
    const char* repo;     // made a repository with a commit, under the worktree
    const char* gitfile;  // made a folder whose .git is a file, under the worktree
    const char* told;     // the folders named, or "" for a merge that goes through
  };
  const Case cases[] = {
      {"a repository in an ignored folder", "build/tool", nullptr, "build/tool/"},
      {"deep in installed packages, a .git file", nullptr, "node_modules/a/node_modules/b",
       "node_modules/a/node_modules/b/"},
      {"an ignored folder that is a repository itself", "src/tool", nullptr, "src/tool/"},
      {"only a link to a repository elsewhere", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [id, wt, job] = worktree_job("Nest");
    put("a.txt", "work\n", wt.path);
    put("build/out.o", "object\n", wt.path);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (wt.path + "/build/linked").c_str()), 0);
    std::string commit;
    if (c.repo) {
      std::string repo = wt.path + "/" + c.repo;
      ASSERT_TRUE(os::create_dirs(repo));
      git({"init", "-q", "-b", "main"}, repo);
      put("main.c", "int main;\n", repo);
      git({"add", "-A"}, repo);
      git({"commit", "-q", "-m", "its own history"}, repo);
      commit = head_of(repo);
    }
    if (c.gitfile) put(std::string(c.gitfile) + "/.git", "gitdir: " + elsewhere + "/.git\n", wt.path);

    std::string told = merge_from_wheel(id);

    if (*c.told == '\0') {
      EXPECT_EQ(told.rfind("merged ✦ | ", 0), 0u) << told;
      EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
      EXPECT_FALSE(os::exists(wt.path));
      git({"reset", "-q", "--hard"});
      continue;
    }
    EXPECT_EQ(told,
              std::string("couldn't merge | its worktree holds a git repository of its own that isn't a submodule, "
                          "so nothing was merged: ") +
                  c.told);
    expect_kept(id, wt);
    if (c.repo) {
      EXPECT_TRUE(holds(wt.path + "/" + c.repo, commit));
    }
  }
}

// The look at the ignored folders: the outputs' folder, even inside an
// ignored .pelk/, is no repository of the job's; past its bound the look
// refuses, naming the ignored folder it could not finish, rather than let a
// repository go unseen.
TEST_F(MergeNested, TheLookThroughIgnoredFolders) {
  put(".gitignore", "node_modules/\n.pelk/\n");
  git({"add", ".gitignore"});
  git({"commit", "-q", "-m", "ignores"});
  const auto [id, wt, job] = worktree_job("Install");
  for (int i = 0; i < 30; ++i) put(fmt::format("node_modules/p{}/index.js", i), "x\n", wt.path);
  put(".pelk/out/logs/run.log", "log\n", wt.path);
  ASSERT_TRUE(os::create_dirs(wt.path + "/.pelk/out/checkout"));
  git({"init", "-q"}, wt.path + "/.pelk/out/checkout");

  EXPECT_EQ(nested_repository_refusal(wt, 80), std::nullopt);
  EXPECT_EQ(nested_repository_refusal(wt, 40),
            "its worktree holds too many ignored files to look through them all for a git repository of its own, "
            "so nothing was merged: node_modules/");
}

// The job commits inside its copy of the project's submodule `lib`, then
// stops tracking lib and ignores it: the branch deletes the submodule, so its
// commit is carried nowhere, and lib is now a repository of the worktree's
// own in an ignored folder, whatever the base's .gitmodules says. Refused,
// naming it; the commit stays.
TEST_F(MergeNested, ASubmoduleTheJobNoLongerTracksIsARepositoryOfItsOwn) {
  const std::string lib_up = root_ + "/lib-up";
  upstream(lib_up);
  git_file_ok({"submodule", "add", "-q", lib_up, "lib"});
  git({"commit", "-q", "-m", "with lib"});
  const auto [id, wt, job] = worktree_job("Drop lib");
  git_file_ok({"submodule", "update", "-q", "--init"}, wt.path);
  put("f.c", "int f = 9;\n", wt.path + "/lib");
  git({"commit", "-q", "-am", "only here"}, wt.path + "/lib");
  const std::string commit = head_of(wt.path + "/lib");
  git({"rm", "-q", "--cached", "lib"}, wt.path);
  put(".gitignore", "lib/\n", wt.path);

  std::string told = merge_from_wheel(id);

  EXPECT_EQ(told,
            "couldn't merge | its worktree holds a git repository of its own that isn't a submodule, so nothing was "
            "merged: lib/");
  expect_kept(id, wt);
  EXPECT_TRUE(holds(wt.path + "/lib", commit));
}

// The project has a submodule `dep`; the job commits inside its worktree's
// copy of it, set up by git or cloned there by hand. The merge carries the
// commit into the checkout's copy, stages the gitlink naming it, and the
// worktree goes. Where the checkout has no copy set up, or git cannot carry
// the commit into it, the merge is refused, naming the submodule, and the
// worktree with the commit stays.
TEST_F(MergeNested, ACommitInsideASubmoduleOutlivesTheWorktree) {
  std::string upstream = root_ + "/dep-upstream";
  ASSERT_TRUE(os::create_dirs(upstream));
  git({"init", "-q", "-b", "main"}, upstream);
  put("dep.c", "int dep;\n", upstream);
  git({"add", "-A"}, upstream);
  git({"commit", "-q", "-m", "dep one"}, upstream);
  git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", upstream, "dep"});
  git({"commit", "-q", "-m", "with dep"});

  enum class Checkout { HasDep, NoDep, BrokenDep };
  struct Case {
    const char* name;
    bool cloned;  // cloned into the worktree by hand, else set up by git
    Checkout checkout;
    const char* told;  // how the refusal starts, or "" for a merge that goes through
  };
  const Case cases[] = {
      {"set up by git in the worktree", false, Checkout::HasDep, ""},
      {"cloned by hand into the worktree", true, Checkout::HasDep, ""},
      {"the checkout has no copy of dep", false, Checkout::NoDep,
       "couldn't merge | its worktree holds a commit of a submodule that isn't set up in the checkout, so nothing "
       "was merged: dep"},
      {"the checkout's copy of dep is broken", false, Checkout::BrokenDep,
       "couldn't merge | git couldn't copy a submodule's commit from its worktree into the checkout, so nothing was "
       "merged: dep (fatal: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.checkout == Checkout::NoDep) git({"submodule", "deinit", "-q", "-f", "dep"});
    if (c.checkout == Checkout::BrokenDep) put("dep/.git", "gitdir: " + root_ + "/gone\n");
    const auto [id, wt, job] = worktree_job("Fix dep");
    std::string dep = wt.path + "/dep";
    if (c.cloned)
      git({"clone", "-q", upstream, dep});
    else
      git({"-c", "protocol.file.allow=always", "submodule", "update", "-q", "--init"}, wt.path);
    put("dep.c", "int dep = 2;\n", dep);
    git({"commit", "-q", "-am", "fixed in dep"}, dep);
    std::string commit = head_of(dep);
    ASSERT_FALSE(holds(upstream, commit));

    std::string told = merge_from_wheel(id);

    if (refused_as(c.told, told, id, wt)) {
      EXPECT_TRUE(holds(dep, commit));
      continue;
    }
    std::string staged = git_text({"diff", "--cached", "--raw", "--no-abbrev"});
    EXPECT_NE(staged.find(" " + commit + " M\tdep\n"), std::string::npos) << staged;
    EXPECT_FALSE(os::exists(wt.path));
    EXPECT_TRUE(holds(project_.path + "/dep", commit));
    // Reachable from a ref, so git's clean-up keeps it.
    EXPECT_EQ(git_text({"rev-parse", "refs/pelk/kept/" + commit}, project_.path + "/dep"), commit + "\n");
    git({"reset", "-q", "--hard"});
  }
}

// The checkout went on to another branch, so the job's changes arrive as a
// patch: the commit the job made in the submodule lib is staged with its
// other change, however the user has git show submodules in a diff (as a log
// of their commits, which git apply passed over without a word, or as the
// diff of their files, which it refused).
TEST_F(MergeNested, ASubmoduleCommitReachesACheckoutOnAnotherBranch) {
  const std::string lib_up = root_ + "/lib-up";
  upstream(lib_up);
  git_file_ok({"submodule", "add", "-q", lib_up, "lib"});
  git({"commit", "-q", "-m", "with lib"});
  for (const char* shown : {"log", "diff"}) {
    SCOPED_TRACE(shown);
    git({"checkout", "-q", "-b", std::string("side-") + shown});
    git({"commit", "-q", "--allow-empty", "-m", "side"});
    const auto [id, wt, job] = worktree_job("Fix lib");
    git_file_ok({"submodule", "update", "-q", "--init"}, wt.path);
    put("f.c", "int f = 2;\n", wt.path + "/lib");
    git({"commit", "-q", "-am", "fixed in lib"}, wt.path + "/lib");
    const std::string commit = head_of(wt.path + "/lib");
    put("a.txt", "one\nTWO\nthree\n", wt.path);
    git({"checkout", "-q", "main"});
    git({"config", "diff.submodule", shown});

    std::string told = merge_from_wheel(id);

    git({"config", "--unset", "diff.submodule"});
    EXPECT_EQ(told.rfind("merged ✦ | ", 0), 0u) << told;
    std::string staged = git_text({"diff", "--cached", "--raw", "--no-abbrev"});
    EXPECT_NE(staged.find(" " + commit + " M\tlib\n"), std::string::npos) << staged;
    EXPECT_NE(staged.find(" M\ta.txt\n"), std::string::npos) << staged;
    git({"reset", "-q", "--hard"});
    git_file_ok({"submodule", "update", "-q"});
  }
}

// A commit the job made in a submodule's own submodule (dep/inner), named by
// its commit in dep, is carried into the checkout's copy of dep/inner too;
// where the checkout has dep but not dep/inner set up, the merge is refused
// naming dep/inner.
TEST_F(MergeNested, ACommitInsideASubmodulesSubmoduleOutlivesTheWorktree) {
  const std::vector<std::string> file_ok = {"-c", "protocol.file.allow=always"};
  auto submodule = [&](std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), file_ok.begin(), file_ok.end());
    git(args, dir);
  };
  std::string inner_up = root_ + "/inner-upstream", dep_up = root_ + "/dep-upstream";
  for (const std::string& up : {inner_up, dep_up}) {
    ASSERT_TRUE(os::create_dirs(up));
    git({"init", "-q", "-b", "main"}, up);
    put("f.c", "int f;\n", up);
    git({"add", "-A"}, up);
    git({"commit", "-q", "-m", "one"}, up);
  }
  submodule({"submodule", "add", "-q", inner_up, "inner"}, dep_up);
  git({"commit", "-q", "-m", "with inner"}, dep_up);
  submodule({"submodule", "add", "-q", dep_up, "dep"}, project_.path);
  git({"commit", "-q", "-m", "with dep"});

  struct Case {
    const char* name;
    bool inner_in_checkout;
    const char* told;  // how the refusal starts, or "" for a merge that goes through
  };
  const Case cases[] = {
      {"the checkout has dep/inner", true, ""},
      {"the checkout has dep but not dep/inner", false,
       "couldn't merge | its worktree holds a commit of a submodule that isn't set up in the checkout, so nothing "
       "was merged: dep/inner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.inner_in_checkout)
      submodule({"submodule", "update", "-q", "--init", "--recursive"}, project_.path);
    else
      git({"submodule", "deinit", "-q", "-f", "inner"}, project_.path + "/dep");
    const auto [id, wt, job] = worktree_job("Fix inner");
    submodule({"submodule", "update", "-q", "--init", "--recursive"}, wt.path);
    std::string dep = wt.path + "/dep", inner = dep + "/inner";
    put("f.c", "int f = 2;\n", inner);
    git({"commit", "-q", "-am", "fixed in inner"}, inner);
    std::string commit = head_of(inner);
    git({"commit", "-q", "-am", "inner moved"}, dep);
    ASSERT_FALSE(holds(inner_up, commit));

    std::string told = merge_from_wheel(id);

    if (refused_as(c.told, told, id, wt)) {
      EXPECT_TRUE(holds(inner, commit));
      continue;
    }
    EXPECT_FALSE(os::exists(wt.path));
    std::string checkout_inner = project_.path + "/dep/inner";
    EXPECT_TRUE(holds(checkout_inner, commit));
    EXPECT_EQ(git_text({"rev-parse", "refs/pelk/kept/" + commit}, checkout_inner), commit + "\n");
    git({"reset", "-q", "--hard"});
  }
}

}  // namespace
}  // namespace pelk
