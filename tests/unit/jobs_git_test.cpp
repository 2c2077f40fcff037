// run_git and worktrees on real temporary repositories. HOME points at a
// temporary folder, so worktrees and the fake tool folders land there.
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

#include <regex>

#include "jobs/git.hpp"
#include "jobs/placeholders.hpp"
#include "jobs/worktree.hpp"
#include "os/os.hpp"
#include "shell/headless/headless.hpp"
#include "support/git_isolation.hpp"
#include "support/stray.hpp"
#include "support/temp_dir.hpp"

namespace pelk {
namespace {

using EnvGuard = testing_support::ScopedEnv;

// Each test gets its own temporary root with a `home` folder under it. The git isolation is built
// on that home, so tool folders, worktrees and `~/.pelk` all land inside the test's root.
class JobsGit : public ::testing::Test {
 protected:
  // The isolation is set up only after home exists, because it is built with that path; an assert
  // failure here skips the test body.
  void SetUp() override {
    root_ = tmp_.path();
    home_ = root_ + "/home";
    ASSERT_TRUE(os::create_dirs(home_));
    // Fixture commands bring their own identity; nothing of the machine's
    // git setup may leak in.
    git_env_.emplace(home_);
  }
  // Dropping the isolation here restores the environment before `tmp_` removes the folders it
  // pointed at.
  void TearDown() override { git_env_.reset(); }

  // An ASSERT inside a void helper returns only from the helper; the test itself goes on after a
  // failed write.
  void write(const std::string& path, const std::string& text) { ASSERT_TRUE(os::write_file_atomic(path, text)); }

  // The user name and email are passed with `-c` on every fixture command, because the isolation
  // hides any identity the machine has and `git commit` would otherwise refuse.
  void git(const std::vector<std::string>& args, const std::string& dir) {
    std::vector<std::string> full = {"-c", "user.name=Test", "-c", "user.email=test@example.com"};
    full.insert(full.end(), args.begin(), args.end());
    GitResult r = run_git(full, dir);
    ASSERT_TRUE(r.ok) << r.text;
  }

  // A repository at root_/repo with one commit; the project is `sub` inside.
  std::string make_repo(bool with_commit = true) {
    // The project subfolder has a space in its name, so the paths passed to git and used for
    // worktree folders must survive spaces.
    std::string repo = root_ + "/repo";
    EXPECT_TRUE(os::create_dirs(repo + "/my app"));
    // `-b main` fixes the branch name, which later checks compare against.
    git({"init", "-q", "-b", "main"}, repo);
    // Without a commit the repository has no HEAD, which is the case `create_worktree` must
    // refuse.
    if (with_commit) {
      write(repo + "/top.txt", "top\n");
      write(repo + "/my app/app.txt", "app\n");
      git({"add", "-A"}, repo);
      git({"commit", "-q", "-m", "init"}, repo);
    }
    return repo;
  }

  // "?" never equals a commit hash, so a failed `rev-parse` shows up as a mismatch instead of an
  // empty optional being read.
  std::string head(const std::string& dir) { return git_output("rev-parse", "HEAD", dir).value_or("?"); }

  // `tmp_` is declared first so it is destroyed last, after anything that refers to its paths.
  testing_support::TempDir tmp_{"git"};
  std::string root_, home_;
  // This is optional so it can be built in SetUp, once `home_` is known and created.
  std::optional<testing_support::GitIsolation> git_env_;
};

// A fake git on the tool path (~/.local/bin comes first) that shows what it
// was given.
TEST_F(JobsGit, RunGitPassesArgumentsEnvironmentAndClosedStdin) {
  // `~/.local/bin` heads the tool path run_git builds, so this script shadows the real git.
  ASSERT_TRUE(os::create_dirs(home_ + "/.local/bin"));
  // The fake prints each argument in brackets, the PATH, the prompt variable, whether stdin gave a
  // line, the working folder, and one invalid byte on stderr. It then exits with 3.
  write(home_ + "/.local/bin/git",
        "#!/bin/sh\n"
        "for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo\n"
        "echo \"PATH=$PATH\"\n"
        "echo \"PROMPT=$GIT_TERMINAL_PROMPT\"\n"
        "if read -r line; then echo \"stdin:$line\"; else echo stdin:closed; fi\n"
        "echo \"cwd=$(pwd)\"\n"
        "printf 'bad \\377 byte\\n' >&2\n"
        "exit 3\n");
  ::chmod((home_ + "/.local/bin/git").c_str(), 0755);
  // This is set to 1 so that the expected `PROMPT=0` proves run_git overrides it rather than
  // inheriting it.
  EnvGuard prompt("GIT_TERMINAL_PROMPT", "1");

  // The arguments hold a space, a command substitution, quotes and an empty string. Each must
  // arrive as one argument with no shell in between, as the bracketed echo shows.
  GitResult r = run_git({"log", "a b", "$(touch x)", "'q'", ""}, root_);
  EXPECT_FALSE(r.ok);
  // The five home tool folders come before the inherited PATH, in exactly this order.
  std::string expected_path = home_ + "/.local/bin:" + home_ + "/.bun/bin:" + home_ + "/.cargo/bin:" + home_ +
                              "/.volta/bin:" + home_ + "/.npm-global/bin:" + os::get_env("PATH").value_or("");
  // Stdout comes first, then stderr. The stray 0xFF byte becomes the UTF-8 replacement character,
  // and the closed stdin makes `read` fail.
  EXPECT_EQ(r.text, "[log][a b][$(touch x)]['q'][]\nPATH=" + expected_path + "\nPROMPT=0\nstdin:closed\ncwd=" + root_ +
                        "\nbad \xEF\xBF\xBD byte\n");
  // No `x` file means `$(touch x)` was never run by a shell.
  EXPECT_FALSE(os::exists(root_ + "/x"));
  // The fake exits 3 for any arguments, so git_output returns nullopt on a nonzero exit.
  EXPECT_EQ(git_output("a", "b", root_), std::nullopt);  // exit code 3
}

// 300000 bytes on stderr fill its pipe while stdout is still open. Reading one stream to its end
// before the other would leave both processes waiting.
TEST_F(JobsGit, RunGitReadsBothOutputsToTheEnd) {
  ASSERT_TRUE(os::create_dirs(home_ + "/.local/bin"));
  // More than a pipe holds on stderr before stdout ends.
  write(home_ + "/.local/bin/git",
        "#!/bin/sh\n"
        "head -c 300000 /dev/zero | tr '\\0' e >&2\n"
        "head -c 300000 /dev/zero | tr '\\0' o\n");
  ::chmod((home_ + "/.local/bin/git").c_str(), 0755);
  GitResult r = run_git({"x"}, root_);
  EXPECT_TRUE(r.ok);
  // The text is all of stdout followed by all of stderr, even though stderr was written first.
  EXPECT_EQ(r.text, std::string(300000, 'o') + std::string(300000, 'e'));
}

TEST_F(JobsGit, RunGitInAMissingFolderFails) {
  // A missing working folder fails before git runs, yet still yields a message.
  GitResult r = run_git({"status"}, root_ + "/missing");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.text.empty());
  EXPECT_EQ(git_output("rev-parse", "HEAD", root_ + "/missing"), std::nullopt);
}

TEST_F(JobsGit, GitOutputIsTrimmedAndNoneWhenEmpty) {
  std::string repo = make_repo();
  // Asked from the subfolder, the top level is the repository path with the trailing newline
  // trimmed.
  EXPECT_EQ(git_output("rev-parse", "--show-toplevel", repo + "/my app"), repo);
  EXPECT_EQ(git_output("branch", "--show-current", repo), "main");
  git({"checkout", "-q", "--detach"}, repo);
  // Detached HEAD prints nothing, and empty output is reported as nullopt, not "".
  EXPECT_EQ(git_output("branch", "--show-current", repo), std::nullopt);  // detached: empty
  EXPECT_EQ(git_output("rev-parse", "--show-toplevel", root_), std::nullopt);
}

TEST_F(JobsGit, GitOutputLeavesWarningsOut) {
  // A checkout with autocrlf warns on standard error while it answers.
  std::string repo = make_repo();
  // With autocrlf on, touching a file with LF endings makes git print a line-ending warning on
  // stderr.
  git({"config", "core.autocrlf", "true"}, repo);
  write(repo + "/top.txt", "changed\n");
  auto stash = git_output("stash", "create", repo);
  ASSERT_TRUE(stash);
  // Only a bare 40-hex hash matches, so any stderr text mixed into git_output would fail here.
  EXPECT_TRUE(std::regex_match(*stash, std::regex("[0-9a-f]{40}"))) << *stash;
  EXPECT_EQ(git_output("branch", "--show-current", repo), "main");
  // run_git still shows both, for texts meant for the user.
  GitResult r = run_git({"add", "-A"}, repo);
  EXPECT_TRUE(r.ok);
  EXPECT_NE(r.text.find("warning"), std::string::npos) << r.text;
}

TEST_F(JobsGit, WorktreeRefusals) {
  // `root_` is not inside any repository, and the message uses the project's name, "loose".
  Project outside{root_, ProjectKind::Generic, "loose"};
  auto r = create_worktree(outside, "fix");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "loose isn't a git repo, so it can't get its own worktree.");

  std::string repo = make_repo(false);
  auto empty = create_worktree(Project{repo, ProjectKind::Generic, "repo"}, "fix");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "repo has no commits yet, so there's nothing to branch from.");
  // Neither refusal creates the `~/.pelk` folder.
  EXPECT_FALSE(os::exists(home_ + "/.pelk"));
}

TEST_F(JobsGit, WorktreeOfASubfolderProjectHoldsTheWholeCommittedRepository) {
  std::string repo = make_repo();
  write(repo + "/top.txt", "edited, not committed\n");  // a dirty checkout
  write(repo + "/untracked.txt", "new\n");
  Project project{repo + "/my app", ProjectKind::Node, "my app"};

  // Two worktrees with the same slug get different random suffixes, so neither collides.
  auto a = create_worktree(project, "vibe-check");
  auto b = create_worktree(project, "vibe-check");
  ASSERT_TRUE(a) << a.error();
  ASSERT_TRUE(b) << b.error();

  std::smatch m;
  // The branch is `pelk/<slug>-<6 hex>`, and the same suffix names the folder under the project's
  // name.
  ASSERT_TRUE(std::regex_match(a->branch, m, std::regex("pelk/vibe-check-([0-9a-f]{6})")));
  EXPECT_EQ(a->path, home_ + "/.pelk/worktrees/my app/vibe-check-" + m[1].str());
  EXPECT_NE(a->path, b->path);
  EXPECT_NE(a->branch, b->branch);
  EXPECT_EQ(a->repo, repo);
  // The base is the repository's HEAD commit, not the dirty working state.
  EXPECT_EQ(a->base, head(repo));
  EXPECT_EQ(git_output("branch", "--show-current", a->path), a->branch);

  EXPECT_EQ(os::read_file(a->path + "/top.txt").value(), "top\n");
  EXPECT_EQ(os::read_file(a->path + "/my app/app.txt").value(), "app\n");
  // Only committed content is checked out, so untracked and edited files stay behind.
  EXPECT_FALSE(os::exists(a->path + "/untracked.txt"));
  EXPECT_EQ(os::read_file(repo + "/top.txt").value(), "edited, not committed\n");  // checkout untouched
}

TEST_F(JobsGit, WorktreeSlugs) {
  std::string repo = make_repo();
  Project project{repo, ProjectKind::Generic, "repo"};
  // Non-ASCII letters pass into the branch and folder names as they are.
  auto unicode = create_worktree(project, "café-au-lait");
  ASSERT_TRUE(unicode) << unicode.error();
  EXPECT_TRUE(os::is_dir(unicode->path));
  EXPECT_EQ(unicode->branch.rfind("pelk/café-au-lait-", 0), 0u);

  // Each of these names is rejected by git itself. The error is git's own `fatal:` text behind a
  // fixed prefix.
  for (const char* bad : {"two words", "a..b", "x~1", "x:y"}) {
    auto r = create_worktree(project, bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().rfind("git worktree add failed: ", 0), 0u) << r.error();
    EXPECT_NE(r.error().find("fatal:"), std::string::npos) << r.error();
  }
}

// A checkout hook that leaves a background process behind (an indexer, a
// fetch) holding git's standard error: the worktree is made as soon as git
// itself is done, with git's own words, and the hook's process runs on.
TEST_F(JobsGit, AHookThatLeavesAProcessBehindDoesNotHoldTheWorktree) {
  std::string repo = make_repo();
  std::string pid_file = root_ + "/indexer.pid";
  // The hook written below starts a background process that records its pid in `pid_file`.
  testing_support::Stray indexer(pid_file);
  write(repo + "/.git/hooks/post-checkout",
        "#!/bin/sh\n" + testing_support::stray_words(pid_file) + "\necho 'indexing in the background'\n");
  ::chmod((repo + "/.git/hooks/post-checkout").c_str(), 0755);

  bool in_time = false;
  // `within` runs the call and sets `in_time` when it returns inside the limit, as the message on
  // the next check shows.
  auto wt = testing_support::within(std::chrono::seconds(20), indexer, in_time, [&] {
    return create_worktree(Project{repo, ProjectKind::Generic, "repo"}, "fix");
  });
  EXPECT_TRUE(in_time) << "git's pipe held by the hook's process held the launch";
  ASSERT_TRUE(wt) << wt.error();
  EXPECT_EQ(git_output("branch", "--show-current", wt->path), wt->branch);
  // The background process is still alive, so create_worktree neither waited for it nor ended it.
  EXPECT_TRUE(indexer.running());
  // Hooks live in the main repository's `.git/hooks`, so a checkout inside the worktree runs the
  // same hook. With `-q`, git prints nothing and only the hook's echo remains.
  GitResult again = testing_support::within(std::chrono::seconds(20), indexer, in_time, [&] {
    return run_git({"checkout", "-q", "-b", "other"}, wt->path);
  });
  EXPECT_TRUE(in_time);
  EXPECT_TRUE(again.ok);
  EXPECT_EQ(again.text, "indexing in the background\n");
}

TEST_F(JobsGit, CommitWorktree) {
  std::string repo = make_repo();
  auto wt = create_worktree(Project{repo, ProjectKind::Generic, "repo"}, "fix");
  ASSERT_TRUE(wt) << wt.error();

  // Nothing changed: no commit, no difference.
  WorktreeCommit nothing = commit_worktree(*wt, "pelk: Fix");
  // No changes means no commit and no difference, and HEAD stays at the base.
  EXPECT_FALSE(nothing.differs);
  EXPECT_FALSE(nothing.failure);
  EXPECT_EQ(head(wt->path), wt->base);

  // New, changed and deleted files are all committed, as pelk, even where
  // the repository asks for signed commits.
  git({"config", "commit.gpgsign", "true"}, repo);
  git({"config", "gpg.program", "/bin/false"}, repo);
  write(wt->path + "/new.txt", "n\n");
  write(wt->path + "/my app/app.txt", "changed\n");
  ASSERT_TRUE(os::remove_file(wt->path + "/top.txt"));
  // The message keeps its double quotes intact through to the subject line.
  WorktreeCommit done = commit_worktree(*wt, "pelk: Fix the \"README\"");
  EXPECT_TRUE(done.differs);
  EXPECT_FALSE(done.failure) << *done.failure;
  EXPECT_EQ(run_git({"log", "-1", "--format=%an <%ae>|%cn <%ce>|%s"}, wt->path).text,
            "pelk <pelk@pelk.invalid>|pelk <pelk@pelk.invalid>|pelk: Fix the \"README\"\n");
  // Clean status shows the new, changed and deleted files were all staged.
  EXPECT_EQ(run_git({"status", "--porcelain"}, wt->path).text, "");

  // The agent committed by itself: nothing more to commit, still different.
  std::string before = head(wt->path);
  // HEAD already differs from the base, so `differs` stays true even though nothing new is
  // committed.
  WorktreeCommit again = commit_worktree(*wt, "pelk: Fix");
  EXPECT_TRUE(again.differs);
  EXPECT_FALSE(again.failure);
  EXPECT_EQ(head(wt->path), before);
}

// However the project's ignore file names the outputs' folder (or not at
// all), the job's work is committed and its outputs never are.
TEST_F(JobsGit, TheWorkIsCommittedWhereverTheOutputsFolderIsIgnored) {
  std::string repo = make_repo();
  // The empty string means no ignore rule at all. The others name the outputs folder at several
  // depths, with and without a trailing slash.
  for (const char* ignored : {"", ".pelk/\n", ".pelk/*\n", ".pelk/out\n", ".pelk/out/\n"}) {
    SCOPED_TRACE(ignored);
    write(repo + "/.gitignore", ignored);
    git({"add", "-A"}, repo);
    // `--allow-empty` keeps the fixture commit from failing if the staged content did not change.
    git({"commit", "-q", "--allow-empty", "-m", "ignore"}, repo);
    auto wt = create_worktree(Project{repo, ProjectKind::Generic, "repo"}, "fix");
    ASSERT_TRUE(wt) << wt.error();
    ASSERT_TRUE(os::create_dirs(wt->path + "/.pelk/out"));
    write(wt->path + "/.pelk/out/report.md", "mine\n");
    write(wt->path + "/work.txt", "w\n");

    WorktreeCommit done = commit_worktree(*wt, "pelk: Fix");
    EXPECT_FALSE(done.failure) << *done.failure;
    EXPECT_TRUE(done.differs);
    // Only `work.txt` differs from the base, so the outputs folder is left out whichever rule, if
    // any, applies.
    EXPECT_EQ(run_git({"diff", "--name-only", wt->base, "HEAD"}, wt->path).text, "work.txt\n");
  }
}

TEST_F(JobsGit, RefusedCommitIsReported) {
  std::string repo = make_repo();
  auto wt = create_worktree(Project{repo, ProjectKind::Generic, "repo"}, "fix");
  ASSERT_TRUE(wt) << wt.error();
  // The hook is in the main repository's hooks folder and still applies to commits made in the
  // worktree.
  write(repo + "/.git/hooks/pre-commit", "#!/bin/sh\necho 'no commits on fridays' >&2\nexit 1\n");
  ::chmod((repo + "/.git/hooks/pre-commit").c_str(), 0755);

  write(wt->path + "/work.txt", "w\n");
  WorktreeCommit refused = commit_worktree(*wt, "pelk: Fix");
  EXPECT_FALSE(refused.differs);
  ASSERT_TRUE(refused.failure);
  // The failure is the hook's stderr without its trailing newline, and `differs` is false because
  // no commit was made.
  EXPECT_EQ(*refused.failure, "no commits on fridays");

  // A hook that fails without a word still counts.
  write(repo + "/.git/hooks/pre-commit", "#!/bin/sh\nexit 1\n");
  WorktreeCommit silent = commit_worktree(*wt, "pelk: Fix");
  ASSERT_TRUE(silent.failure);
  // When the hook prints nothing, the fallback text is used.
  EXPECT_EQ(*silent.failure, "git commit failed");
}

TEST_F(JobsGit, CommitInAVanishedWorktree) {
  // The worktree folder does not exist.
  Worktree gone{root_, root_ + "/gone", "pelk/x-000000", "0000000000000000000000000000000000000000"};
  WorktreeCommit r = commit_worktree(gone, "pelk: x");
  // When git cannot answer, the commit is reported as differing, together with a failure.
  EXPECT_TRUE(r.differs);  // git could not tell
  EXPECT_TRUE(r.failure);
}

// `{branch}` is read from the project's own checkout on `main`, not from the job folder, which is
// on its `pelk/` branch.
TEST_F(JobsGit, BranchPlaceholderReadsTheProjectCheckout) {
  std::string repo = make_repo();
  Project project{repo, ProjectKind::Generic, "repo"};
  auto wt = create_worktree(project, "fix");
  ASSERT_TRUE(wt) << wt.error();
  auto app = shell::headless::make_app();
  PlaceholderContext ctx;
  ctx.run = "on {branch}, again {branch}";
  ctx.agent_command = "claude";
  ctx.project = project;
  ctx.dir = wt->path;
  EXPECT_EQ(*expand_placeholders(*app, ctx), "on main, again main");

  ctx.project.path = root_;  // not a checkout
  // Outside a checkout, every `{branch}` becomes an empty string, with no error.
  EXPECT_EQ(*expand_placeholders(*app, ctx), "on , again ");
}

}  // namespace
}  // namespace pelk
