// A job's outputs under .pelk/out on real repositories: a merge carries every
// one of them into the checkout and loses none of the checkout's, never writes
// through a link there, and stops before anything when an output cannot be
// carried or the job made a repository of its own; git never sees the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commands/worktree_actions.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "jobs/screenshot.hpp"
#include "jobs/start_job.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"

namespace pelk {
namespace {

using testing_commands::GitBed;
using Kind = MergeOutcome::Kind;
namespace fs = std::filesystem;

class Outputs : public GitBed {
 protected:
  MergeOutcome merge(const Uuid& id) { return merge_job(*app_, *state_->jobs, id); }
  bool settled(const Uuid& id) { return find_job(*state_->jobs, id).value_or(Job{}).settled; }

  // Every entry below `dir` in path order: "name: text" for a file, "name/" for a
  // folder, "name -> target" for a link (never followed).
  static std::vector<std::string> tree_of(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> entries;  // path, line
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string rel = it->path().lexically_relative(dir).string();
      if (it->is_symlink())
        entries.emplace_back(rel, rel + " -> " + fs::read_symlink(it->path()).string());
      else if (it->is_directory())
        entries.emplace_back(rel, rel + "/");
      else
        entries.emplace_back(rel, rel + ": " + read(it->path().string()));
    }
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> lines;
    for (auto& [rel, line] : entries) lines.push_back(std::move(line));
    return lines;
  }
  std::vector<std::string> checkout_outputs() { return tree_of(project_.path + "/.pelk/out"); }

  // Sets the file's modification time `seconds` before now.
  static void age(const std::string& path, int seconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
  static std::int64_t modified(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim.tv_sec;
  }

  // Nothing of the job's reached the checkout and the job can be merged again.
  void expect_untouched(const Uuid& id, const Worktree& wt) {
    EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "");
    EXPECT_TRUE(os::is_dir(wt.path));
    EXPECT_TRUE(branch_exists(wt.branch));
    EXPECT_FALSE(settled(id));
  }
};

// A recipe that writes the same file each run: every merge keeps the one
// before beside it. The newer of two files takes the name, the older gets the
// first free numbered name; a file the same on both sides stays one file.
TEST_F(Outputs, ClashingOutputsAreBothKeptTheNewerUnderTheName) {
  put(".pelk/out/review.md", "first review\n");
  age(project_.path + "/.pelk/out/review.md", 3600);
  put(".pelk/out/review.md.~1~", "a review kept before\n");
  put(".pelk/out/notes.md", "the user's notes, written after the job's\n");
  put(".pelk/out/same.md", "same\n");
  const auto [id, wt, job] = worktree_job("Review");
  put("a.txt", "reviewed\n", wt.path);
  put(".pelk/out/review.md", "second review\n", wt.path);
  put(".pelk/out/notes.md", "the job's notes\n", wt.path);
  age(wt.path + "/.pelk/out/notes.md", 600);
  put(".pelk/out/same.md", "same\n", wt.path);
  put(".pelk/out/shots/screen.png", "PNG", wt.path);
  std::int64_t job_notes_time = modified(wt.path + "/.pelk/out/notes.md");

  MergeOutcome out = merge(id);

  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(checkout_outputs(), (std::vector<std::string>{
                                    ".gitignore: *\n",
                                    "notes.md: the user's notes, written after the job's\n",
                                    "notes.md.~1~: the job's notes\n",
                                    "review.md: second review\n",
                                    "review.md.~1~: a review kept before\n",
                                    "review.md.~2~: first review\n",
                                    "same.md: same\n",
                                    "shots/",
                                    "shots/screen.png: PNG",
                                }));
  EXPECT_EQ(modified(project_.path + "/.pelk/out/notes.md.~1~"), job_notes_time) << "a copy keeps its time";
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
  EXPECT_EQ(git_text({"status", "--porcelain", "--", ".pelk"}), "");

  const auto [again, again_wt, again_job] = worktree_job("Review");
  put(".pelk/out/review.md", "third review\n", again_wt.path);
  ASSERT_EQ(merge(again).kind, Kind::Merged);
  EXPECT_EQ(text_of(".pelk/out/review.md"), "third review\n");
  EXPECT_EQ(text_of(".pelk/out/review.md.~3~"), "second review\n");
}

// An output that cannot be carried stops the merge before anything is copied,
// committed into the checkout or removed, and the refusal names it. Once it is
// dealt with, the merge goes through with every output.
TEST_F(Outputs, AnOutputThatCannotBeCarriedStopsTheMergeFirst) {
  struct Case {
    const char* name;
    bool needs_permissions;  // root reads whatever the bits say
    std::function<void(const std::string&out)> make, mend;
    const char* named;
  };
  std::vector<Case> cases = {
      {"a FIFO", false, [](const std::string& out) { ASSERT_EQ(::mkfifo((out + "/pipe").c_str(), 0600), 0); },
       [](const std::string& out) { ::unlink((out + "/pipe").c_str()); }, ".pelk/out/pipe (not a regular file)"},
      {"an unreadable file", true,
       [](const std::string& out) {
         ASSERT_TRUE(os::write_file_atomic(out + "/secret.md", "kept\n"));
         ::chmod((out + "/secret.md").c_str(), 0);
       },
       [](const std::string& out) { ::chmod((out + "/secret.md").c_str(), 0644); },
       ".pelk/out/secret.md (Permission denied)"},
      {"an unreadable folder", true,
       [](const std::string& out) {
         ASSERT_TRUE(os::create_dirs(out + "/locked"));
         ASSERT_TRUE(os::write_file_atomic(out + "/locked/inside.md", "kept\n"));
         ::chmod((out + "/locked").c_str(), 0);
       },
       [](const std::string& out) { ::chmod((out + "/locked").c_str(), 0755); },
       ".pelk/out/locked (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_permissions && ::geteuid() == 0) continue;
    const auto [id, wt, job] = worktree_job("Blocked");
    put("a.txt", std::string(c.name) + "\n", wt.path);
    put(".pelk/out/.gitignore", "*\n", wt.path);  // as every job's start leaves it
    // Names before and after the blocker's: none of them is copied.
    put(".pelk/out/aaa.md", "first\n", wt.path);
    put(".pelk/out/zzz.md", "last\n", wt.path);
    c.make(wt.path + "/.pelk/out");

    MergeOutcome out = merge(id);

    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_NE(out.failure.find(c.named), std::string::npos) << out.failure;
    EXPECT_NE(out.failure.find("nothing was merged"), std::string::npos) << out.failure;
    EXPECT_FALSE(os::exists(project_.path + "/.pelk/out/aaa.md"));
    EXPECT_FALSE(os::exists(project_.path + "/.pelk/out/zzz.md"));
    expect_untouched(id, wt);

    c.mend(wt.path + "/.pelk/out");
    MergeOutcome again = merge(id);
    ASSERT_EQ(again.kind, Kind::Merged) << again.failure;
    EXPECT_EQ(text_of(".pelk/out/zzz.md"), "last\n");
    EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
    EXPECT_FALSE(os::exists(wt.path));
    git({"reset", "-q", "--hard"});
    ASSERT_TRUE(fs::remove_all(project_.path + "/.pelk/out") > 0);
  }
}

// A link in the checkout's .pelk/out is never written through: the job's
// entry of that name goes beside it. A link of the job's is carried as a
// link, beside a file of the checkout's of the same name. A checkout whose
// .pelk itself is a link takes no outputs, and the merge stops.
TEST_F(Outputs, NothingIsWrittenThroughALinkOfTheCheckout) {
  std::string outside = root_ + "/outside";
  ASSERT_TRUE(os::create_dirs(outside));
  ASSERT_TRUE(os::create_dirs(project_.path + "/.pelk/out"));
  ASSERT_EQ(::symlink(outside.c_str(), (project_.path + "/.pelk/out/shots").c_str()), 0);
  const auto [id, wt, job] = worktree_job("Shoot");
  put(".pelk/out/shots/screen.png", "PNG", wt.path);

  MergeOutcome out = merge(id);

  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_TRUE(tree_of(outside).empty());
  EXPECT_EQ(checkout_outputs(), (std::vector<std::string>{
                                    ".gitignore: *\n",
                                    "shots -> " + outside,
                                    "shots.~1~/",
                                    "shots.~1~/screen.png: PNG",
                                }));

  put(".pelk/out/latest", "the user's own\n");
  const auto [link_id, link_wt, link_job] = worktree_job("Point");
  ASSERT_TRUE(os::create_dirs(link_wt.path + "/.pelk/out"));
  ASSERT_EQ(::symlink("shots/screen.png", (link_wt.path + "/.pelk/out/latest").c_str()), 0);
  out = merge(link_id);
  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(text_of(".pelk/out/latest"), "the user's own\n");
  EXPECT_EQ(fs::read_symlink(project_.path + "/.pelk/out/latest.~1~"), "shots/screen.png");

  ASSERT_TRUE(fs::remove_all(project_.path + "/.pelk") > 0);
  ASSERT_EQ(::symlink(outside.c_str(), (project_.path + "/.pelk").c_str()), 0);
  const auto [linked, linked_wt, linked_job] = worktree_job("Shoot again");
  put("a.txt", "changed\n", linked_wt.path);
  put(".pelk/out/shots/screen.png", "PNG", linked_wt.path);
  out = merge(linked);
  EXPECT_EQ(out.kind, Kind::Failed);
  EXPECT_NE(out.failure.find(project_.path + "/.pelk is a symbolic link"), std::string::npos) << out.failure;
  EXPECT_TRUE(tree_of(outside).empty());
  expect_untouched(linked, linked_wt);
}

// An agent that committed its outputs itself: they stay files, the merge
// stages none of them, and the checkout's file of the same name (ignored by
// git, which a merge would otherwise replace without a word) is kept.
TEST_F(Outputs, AnOutputTheAgentCommittedStaysAFile) {
  put(".pelk/out/.gitignore", "*\n");
  put(".pelk/out/review.md", "the user's review\n");
  const auto [id, wt, job] = worktree_job("Review");
  put("a.txt", "reviewed\n", wt.path);
  put(".pelk/out/review.md", "the job's review\n", wt.path);
  age(wt.path + "/.pelk/out/review.md", 600);
  git({"add", "-f", "--", ".pelk/out/review.md"}, wt.path);
  git({"commit", "-q", "-m", "with its review"}, wt.path);

  MergeOutcome out = merge(id);

  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
  EXPECT_EQ(text_of(".pelk/out/review.md"), "the user's review\n");
  EXPECT_EQ(text_of(".pelk/out/review.md.~1~"), "the job's review\n");
}

// A repository the job made inside its worktree: the merge refuses, naming
// it, and the worktree with the repository's history stays. A submodule of
// the project that the job moves on is merged as before.
TEST_F(Outputs, ARepositoryOfTheJobsOwnIsRefused) {
  struct Case {
    const char* name;
    const char* folder;
    bool commit_inside;
    bool completion_commit;  // the job's end committed the worktree already
  };
  const Case cases[] = {
      {"committed in, then taken in by the job's commit", "lib", true, true},
      {"committed in, left untracked", "vendor/lib", true, false},
      {"made, with no commit yet", "empty", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [id, wt, job] = worktree_job("Nest");
    put("a.txt", "nested\n", wt.path);
    std::string nested = wt.path + "/" + c.folder;
    ASSERT_TRUE(os::create_dirs(nested));
    git({"init", "-q", "-b", "main"}, nested);
    if (c.commit_inside) {
      put("lib.c", "int lib;\n", nested);
      git({"add", "-A"}, nested);
      git({"commit", "-q", "-m", "its own history"}, nested);
    }
    if (c.completion_commit) (void)commit_worktree(wt, "pelk: Nest");

    MergeOutcome out = merge(id);

    EXPECT_EQ(out.kind, Kind::Failed);
    EXPECT_NE(out.failure.find(std::string(": ") + c.folder + "/"), std::string::npos) << out.failure;
    EXPECT_TRUE(os::exists(nested + "/.git"));
    if (c.commit_inside) {
      EXPECT_EQ(text_of("lib.c", nested), "int lib;\n");
    }
    expect_untouched(id, wt);
  }

  // A submodule at dep, with two commits of its own.
  std::string dep = root_ + "/dep";
  ASSERT_TRUE(os::create_dirs(dep));
  git({"init", "-q", "-b", "main"}, dep);
  git({"commit", "-q", "--allow-empty", "-m", "one"}, dep);
  std::string one = git_text({"rev-parse", "HEAD"}, dep).substr(0, 40);
  git({"commit", "-q", "--allow-empty", "-m", "two"}, dep);
  std::string two = git_text({"rev-parse", "HEAD"}, dep).substr(0, 40);
  put(".gitmodules", "[submodule \"dep\"]\n\tpath = dep\n\turl = " + dep + "\n");
  git({"update-index", "--add", "--cacheinfo", "160000," + one + ",dep"});
  git({"add", ".gitmodules"});
  git({"commit", "-q", "-m", "with dep"});
  const auto [id, wt, job] = worktree_job("Bump dep");
  git({"update-index", "--cacheinfo", "160000," + two + ",dep"}, wt.path);
  MergeOutcome out = merge(id);
  ASSERT_EQ(out.kind, Kind::Merged) << out.failure;
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "dep\n");
}

// Whatever the program and its jobs leave under .pelk/out, in the checkout or
// in a worktree, git does not see: not in the status, not in an agent's
// `git add -A`, not after a merge.
TEST_F(Outputs, GitNeverSeesTheOutputsFolder) {
  const std::string writes =
      "mkdir -p .pelk/out/shots && echo r >.pelk/out/review.md && echo p >.pelk/out/shots/x.png && git add -A";
  Job here = new_job("Here", "sh", project_, project_.path, "p", AgentSpec{writes});
  Uuid here_id = here.id;
  start_job(*state_, std::move(here));
  EXPECT_EQ(finished(here_id).status, JobStatus::Succeeded);

  const auto [id, wt, listed] = worktree_job("Away");
  Job away = new_job("Away", "sh", project_, wt.path, "p", AgentSpec{writes});
  away.worktree = wt;
  Uuid away_id = away.id;
  start_job(*state_, std::move(away));
  EXPECT_EQ(finished(away_id).status, JobStatus::Succeeded);

  EXPECT_EQ(git_text({"status", "--porcelain", "--untracked-files=all"}), "");
  EXPECT_EQ(git_text({"status", "--porcelain", "--untracked-files=all"}, wt.path), "");
  MergeOutcome merged = merge(id);
  ASSERT_EQ(merged.kind, Kind::Merged) << merged.failure;
  EXPECT_EQ(git_text({"status", "--porcelain", "--untracked-files=all"}), "");

  // A screenshot's folder in a checkout where nothing ran yet.
  ASSERT_TRUE(fs::remove_all(project_.path + "/.pelk") > 0);
  (void)take_prompt_screenshot(*app_, project_.path, Capture{});
  put(".pelk/out/shots/screen.png", "PNG");
  EXPECT_EQ(git_text({"status", "--porcelain", "--untracked-files=all"}), "");
}

}  // namespace
}  // namespace pelk
