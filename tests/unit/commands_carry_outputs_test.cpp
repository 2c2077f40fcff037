// Carrying a merged job's outputs into the checkout when a name clashes and
// the set-aside name would be too long, when something in the checkout stops
// the carry, when a write fails half way, and when git fails the merge after
// the carry: the merge goes through with every file kept, or the checkout is
// left exactly as it was, and what the user is told is true of it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "commands/invoke.hpp"
#include "commands/worktree_actions.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "jobs/carry_outputs.hpp"
#include "os/os.hpp"
#include "page_records/find_job.hpp"

namespace pelk {
namespace {

using namespace std::chrono_literals;
using testing_commands::GitBed;
using Kind = MergeOutcome::Kind;
namespace fs = std::filesystem;

// 253 bytes, 126 two-byte characters and a letter: a name that fits, whose
// "<name>.~N~" does not, and whose cut at 251 bytes falls inside a character.
const std::string kStem = [] {
  std::string s;
  for (int i = 0; i < 126; ++i) s += "é";
  return s;
}();
const std::string kLongA = kStem + "a";
const std::string kLongB = kStem + "b";
// What both are cut to when set aside: the stem without its last character.
const std::string kCut = kStem.substr(0, kStem.size() - 2);

// Writes a file in place, with the folders it needs (an atomic write's
// temporary name would be too long beside a 253-byte one).
void write(const std::string& path, const std::string& text) {
  ASSERT_TRUE(os::create_dirs(path.substr(0, path.rfind('/'))));
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
  file.close();
  ASSERT_TRUE(file.good()) << path;
}

class CarryOutputs : public GitBed {
 protected:
  MergeOutcome merge(const Uuid& id) { return merge_job(*app_, *state_->jobs, id); }

  // Every entry below `dir` as one line each, in path order, never through a
  // link: a file's bits, time and text, a link's target, a folder's bits.
  static std::vector<std::string> snapshot(const std::string& dir) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::string rel = it->path().lexically_relative(dir).string();
      if (rel == ".git" || rel.starts_with(".git/")) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      struct stat st {};
      EXPECT_EQ(::lstat(it->path().c_str(), &st), 0) << rel;
      std::string mode = std::to_string(st.st_mode & 07777);
      if (S_ISLNK(st.st_mode))
        lines.push_back(rel + " -> " + fs::read_symlink(it->path()).string());
      else if (S_ISDIR(st.st_mode))
        lines.push_back(rel + "/ " + mode);
      else
        lines.push_back(rel + " " + mode + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + ": " + read(it->path().string()));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Sets the file's modification time `seconds` before now.
  static void age(const std::string& path, int seconds) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }
  std::string out(const std::string& rel) { return project_.path + "/.pelk/out/" + rel; }

  // A job whose outputs hold a report and a folder the checkout lacks; with
  // `user_report`, the checkout holds an older report of the user's.
  WorktreeJob report_job(bool user_report) {
    if (user_report) {
      write(out(".gitignore"), "*\n");
      write(out("report.md"), "the user's report\n");
      age(out("report.md"), 3600);
    }
    WorktreeJob job = worktree_job("Report");
    write(job.wt.path + "/.pelk/out/report.md", "the job's report\n");
    write(job.wt.path + "/.pelk/out/shots/new.png", "PNG");
    return job;
  }

  // Merges the job as the wheel's "merge" slice does; what the user is told:
  // the notification's title and body.
  std::string merge_from_wheel(const Uuid& id) {
    shell::headless::set_command_handler(*app_, invoke_handler);
    shell::headless::clear_log(*app_);
    auto answer =
        shell::headless::invoke_later(*app_, "pelk_action", R"({"run":"merge:)" + hyphenated(id) + "\"}").wait_for(60s);
    EXPECT_TRUE(answer && *answer) << (answer ? answer->error() : "no answer");
    auto notes = shell::headless::log_of(*app_, "notify");
    if (notes.size() != 1) return std::to_string(notes.size()) + " notifications";
    return notes[0].args.at(0) + " | " + notes[0].args.at(1);
  }
};

// The job's newer files take their names; the checkout's older ones go beside
// them, a 253-byte name's cut short on a character's edge, and two names cut
// to the same stem get different numbers. The next merge numbers on.
TEST_F(CarryOutputs, ASetAsideNameTooLongIsCutShort) {
  for (const std::string& name : {std::string("aaa.md"), kLongA, kLongB}) {
    write(out(name), "the user's " + name.substr(name.size() - 1) + "\n");
    age(out(name), 3600);
  }
  const auto [id, wt, job] = worktree_job("Long names");
  put("a.txt", "changed\n", wt.path);
  for (const std::string& name : {std::string("aaa.md"), kLongA, kLongB, std::string("zzz.md")})
    write(wt.path + "/.pelk/out/" + name, "the job's " + name.substr(name.size() - 1) + "\n");

  MergeOutcome merged = merge(id);

  ASSERT_EQ(merged.kind, Kind::Merged) << merged.failure;
  EXPECT_EQ(text_of(".pelk/out/aaa.md"), "the job's d\n");
  EXPECT_EQ(text_of(".pelk/out/aaa.md.~1~"), "the user's d\n");
  EXPECT_EQ(text_of(".pelk/out/" + kLongA), "the job's a\n");
  EXPECT_EQ(text_of(".pelk/out/" + kCut + ".~1~"), "the user's a\n");
  EXPECT_EQ(text_of(".pelk/out/" + kLongB), "the job's b\n");
  EXPECT_EQ(text_of(".pelk/out/" + kCut + ".~2~"), "the user's b\n");
  EXPECT_EQ(text_of(".pelk/out/zzz.md"), "the job's d\n");
  EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");

  const auto [again, again_wt, again_job] = worktree_job("Long names again");
  write(again_wt.path + "/.pelk/out/" + kLongA, "the job's a, again\n");
  merged = merge(again);
  ASSERT_EQ(merged.kind, Kind::Merged) << merged.failure;
  EXPECT_EQ(text_of(".pelk/out/" + kLongA), "the job's a, again\n");
  EXPECT_EQ(text_of(".pelk/out/" + kCut + ".~3~"), "the job's a\n");
}

// An ignore file the job wrote at the top of its outputs goes beside the
// checkout's, however new: under the name it would let git see the folder.
TEST_F(CarryOutputs, TheJobsOwnIgnoreFileNeverTakesTheName) {
  write(out(".gitignore"), "*\n");
  age(out(".gitignore"), 3600);
  const auto [id, wt, job] = worktree_job("Ignore");
  put("a.txt", "changed\n", wt.path);
  write(wt.path + "/.pelk/out/.gitignore", "!review.md\n");
  write(wt.path + "/.pelk/out/review.md", "the job's\n");

  MergeOutcome merged = merge(id);

  ASSERT_EQ(merged.kind, Kind::Merged) << merged.failure;
  EXPECT_EQ(text_of(".pelk/out/.gitignore"), "*\n");
  EXPECT_EQ(text_of(".pelk/out/.gitignore.~1~"), "!review.md\n");
  EXPECT_EQ(git_text({"status", "--porcelain", "--untracked-files=all"}), "M  a.txt\n");
}

// What in the checkout would stop the carry half way is found before anything
// is written: the merge refuses, naming it, and the checkout (every file, its
// bits and times) and the job's outputs are as they were. Once it is dealt
// with, the merge goes through.
TEST_F(CarryOutputs, WhatTheCheckoutCannotTakeRefusesBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    bool needs_permissions;  // root writes and reads whatever the bits say
    // Given the checkout's .pelk/out and the job's.
    std::function<void(const std::string& mine, const std::string& job)> make;
    std::function<void(const std::string& mine)> mend;
    const char* named;
  };
  const std::vector<Case> cases = {
      {"every name beside it taken", false,
       [](const std::string& mine, const std::string& job) {
         write(mine + "/zzz.md", "the user's\n");
         for (int n = 1; n <= 10000; ++n) {
           std::string path = mine + "/zzz.md.~" + std::to_string(n) + "~";
           int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
           ASSERT_GE(fd, 0) << path;
           ::close(fd);
         }
         write(job + "/zzz.md", "the job's\n");
       },
       [](const std::string& mine) { ASSERT_EQ(::unlink((mine + "/zzz.md.~5000~").c_str()), 0); },
       ".pelk/out/zzz.md (no free name beside it in your checkout)"},
      {"a folder that can't be written", true,
       [](const std::string& mine, const std::string& job) {
         write(mine + "/shots/old.png", "PNG");
         ::chmod((mine + "/shots").c_str(), 0555);
         write(job + "/shots/new.png", "PNG");
       },
       [](const std::string& mine) { ::chmod((mine + "/shots").c_str(), 0755); },
       ".pelk/out/shots in your checkout (can't be written: Permission denied)"},
      {"a file that can't be compared", true,
       [](const std::string& mine, const std::string& job) {
         write(mine + "/notes.md", "the user's\n");
         ::chmod((mine + "/notes.md").c_str(), 0);
         write(job + "/notes.md", "the job's!\n");
       },
       [](const std::string& mine) { ::chmod((mine + "/notes.md").c_str(), 0644); },
       ".pelk/out/notes.md in your checkout (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_permissions && ::geteuid() == 0) continue;
    write(out(".gitignore"), "*\n");
    write(out("aaa.md"), "the user's\n");
    age(out("aaa.md"), 3600);
    write(out(kLongA), "the user's\n");
    age(out(kLongA), 3600);
    const auto [id, wt, job] = worktree_job("Blocked");
    put("a.txt", std::string(c.name) + "\n", wt.path);
    write(wt.path + "/.pelk/out/aaa.md", "the job's\n");
    write(wt.path + "/.pelk/out/" + kLongA, "the job's\n");
    write(wt.path + "/.pelk/out/new/x.md", "new\n");
    c.make(project_.path + "/.pelk/out", wt.path + "/.pelk/out");
    std::vector<std::string> checkout_before = snapshot(project_.path);
    std::vector<std::string> job_before = snapshot(wt.path + "/.pelk/out");

    MergeOutcome merged = merge(id);

    EXPECT_EQ(merged.kind, Kind::Failed);
    EXPECT_NE(merged.failure.find("so nothing was merged: "), std::string::npos) << merged.failure;
    EXPECT_NE(merged.failure.find(c.named), std::string::npos) << merged.failure;
    EXPECT_EQ(snapshot(project_.path), checkout_before);
    EXPECT_EQ(snapshot(wt.path + "/.pelk/out"), job_before);
    EXPECT_EQ(git_text({"status", "--porcelain"}), "");

    c.mend(project_.path + "/.pelk/out");
    merged = merge(id);
    ASSERT_EQ(merged.kind, Kind::Merged) << merged.failure;
    EXPECT_EQ(text_of(".pelk/out/aaa.md"), "the job's\n");
    EXPECT_EQ(text_of(".pelk/out/" + kCut + ".~1~"), "the user's\n");
    EXPECT_EQ(text_of(".pelk/out/new/x.md"), "new\n");
    EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
    git({"reset", "-q", "--hard"});
    ASSERT_TRUE(fs::remove_all(project_.path + "/.pelk") > 0);
  }
}

// A folder of outputs the user may not read or search (a container's
// database folder) cannot be carried, but git cannot remove it either, so
// nothing in it can be lost: the merge goes through, carrying the rest, the
// folder stays in the worktree, and the loose end names it. Root reads
// everything: the test needs a user without that power.
TEST_F(CarryOutputs, AFolderOfOutputsTheUserCannotReadStaysInTheWorktree) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads and removes every folder";
  struct Case {
    const char* name;
    const char* folder;  // made unreadable, below the worktree
    unsigned mode;
    bool report_carried;
  };
  const Case cases[] = {
      {"no one may read it", ".pelk/out/pg", 0000, true},
      {"listed but not searched", ".pelk/out/pg", 0444, true},
      {"the outputs' folder itself, listed but not searched", ".pelk/out", 0444, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [id, wt, job] = worktree_job("Db");
    put("a.txt", "work\n", wt.path);
    write(wt.path + "/.pelk/out/report.md", "the job's report\n");
    write(wt.path + "/.pelk/out/pg/base/1", "the database's\n");
    const std::string folder = wt.path + "/" + c.folder;
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);

    std::string told = merge_from_wheel(id);

    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(told, "merged, but not cleaned up | the changes are staged in your checkout. its worktree is still at " +
                        wt.path + " (pelk can't read " + c.folder + "/ in it).");
    EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
    EXPECT_EQ(os::exists(out("report.md")), c.report_carried);
    EXPECT_FALSE(os::exists(out("pg")));
    EXPECT_EQ(read(wt.path + "/.pelk/out/pg/base/1"), "the database's\n");
    git({"reset", "-q", "--hard"});
    fs::remove_all(wt.path);
    fs::remove_all(project_.path + "/.pelk");
  }
}

// A write that fails once the carry is under way (here: a file larger than
// the process may write) takes back everything the carry made or swapped
// before it, folders included.
TEST_F(CarryOutputs, AWriteThatFailsHalfWayTakesBackTheCarry) {
  write(out(".gitignore"), "*\n");
  write(out("aaa.md"), "the user's\n");
  age(out("aaa.md"), 3600);
  write(out(kLongA), "the user's\n");
  age(out(kLongA), 3600);
  const auto [id, wt, job] = worktree_job("Too big");
  write(wt.path + "/.pelk/out/a-shots/x.png", "PNG");
  write(wt.path + "/.pelk/out/aaa.md", "the job's\n");
  write(wt.path + "/.pelk/out/big.bin", std::string(256 * 1024, 'x'));
  write(wt.path + "/.pelk/out/" + kLongA, "the job's\n");
  std::vector<std::string> before = snapshot(project_.path);

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  void (*was)(int) = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Result<CarriedOutputs> carried = carry_outputs(wt);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, was);

  ASSERT_FALSE(carried);
  EXPECT_EQ(carried.error(),
            "its outputs couldn't all be carried into your checkout, so nothing was merged: .pelk/out/big.bin: File "
            "too large");
  EXPECT_EQ(snapshot(project_.path), before);

  ASSERT_TRUE(carry_outputs(wt));
  EXPECT_EQ(text_of(".pelk/out/big.bin").size(), 256u * 1024);
  EXPECT_EQ(text_of(".pelk/out/aaa.md.~1~"), "the user's\n");
}

// A carry done again (a merge tried again after git refused it past the
// carry) finds what it set aside the first time and copies nothing more: an
// older file of the job's, a link where the checkout has a file.
TEST_F(CarryOutputs, ACarryDoneAgainCopiesNothingMore) {
  write(out("report.md"), "the user's\n");
  write(out("latest"), "the user's\n");
  const auto [id, wt, job] = worktree_job("Again");
  write(wt.path + "/.pelk/out/report.md", "the job's\n");
  age(wt.path + "/.pelk/out/report.md", 3600);
  ASSERT_EQ(::symlink("report.md", (wt.path + "/.pelk/out/latest").c_str()), 0);

  ASSERT_TRUE(carry_outputs(wt));
  std::vector<std::string> once = snapshot(project_.path + "/.pelk/out");
  EXPECT_EQ(text_of(".pelk/out/report.md.~1~"), "the job's\n");
  EXPECT_EQ(fs::read_symlink(out("latest.~1~")), "report.md");

  ASSERT_TRUE(carry_outputs(wt));
  EXPECT_EQ(snapshot(project_.path + "/.pelk/out"), once);
}

// The user's branch moved on after the job started, so git fails the merge
// once the job's outputs were carried (its newer report over the user's
// older one, a folder the checkout lacked): the carry is taken back, so the
// checkout's .pelk (or its absence) is exactly as before when the wheel says
// that nothing was merged, and a conflict is told as what Pelk did, not as
// git's request to fix conflicts it put back. Once the branch lets it, the
// merge goes through with both reports kept and nothing left of the try.
TEST_F(CarryOutputs, AMergeThatFailsAfterTheCarryTakesItBack) {
  std::string base = trim(git_text({"rev-parse", "HEAD"}));
  struct Case {
    const char* name;
    bool user_report;  // the checkout has its own older .pelk/out/report.md
    bool amend;        // the user's a.txt replaces the job's base, else goes on top of it
    const char* told;
  };
  const Case cases[] = {
      {"its change no longer applies to the branch", true, true,
       "couldn't merge | its changes don't apply cleanly to the branch checked out now, so nothing was merged: "
       "error: patch failed: a.txt:1"},
      {"its change conflicts", true, false,
       "couldn't merge | its changes conflict with your checkout, which was left as it was: a.txt"},
      {"its change conflicts, no outputs in the checkout yet", false, false,
       "couldn't merge | its changes conflict with your checkout, which was left as it was: a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [id, wt, job] = report_job(c.user_report);
    put("a.txt", "one\nthe job's\nthree\n", wt.path);
    put("a.txt", "one\nthe user's\nthree\n");
    if (c.amend)
      git({"commit", "-q", "--amend", "-am", "init, the user's way"});
    else
      git({"commit", "-q", "-am", "the user's"});
    std::vector<std::string> pelk_before = snapshot(project_.path + "/.pelk");
    bool pelk_was_there = os::exists(project_.path + "/.pelk");
    std::vector<std::string> job_before = snapshot(wt.path + "/.pelk/out");

    std::string told = merge_from_wheel(id);

    EXPECT_TRUE(told.starts_with(c.told)) << told;
    EXPECT_EQ(os::exists(project_.path + "/.pelk"), pelk_was_there);
    EXPECT_EQ(snapshot(project_.path + "/.pelk"), pelk_before);
    EXPECT_EQ(git_text({"status", "--porcelain", "--untracked-files=all"}), "");
    EXPECT_EQ(text_of("a.txt"), "one\nthe user's\nthree\n");
    EXPECT_EQ(snapshot(wt.path + "/.pelk/out"), job_before);
    EXPECT_FALSE(find_job(*state_->jobs, id).value_or(Job{}).settled);

    git({"reset", "-q", "--hard", base});
    EXPECT_EQ(merge_from_wheel(id).rfind("merged ✦ | ", 0), 0u);
    EXPECT_EQ(git_text({"diff", "--cached", "--name-only"}), "a.txt\n");
    EXPECT_EQ(text_of(".pelk/out/report.md"), "the job's report\n");
    EXPECT_EQ(text_of(".pelk/out/shots/new.png"), "PNG");
    if (c.user_report) {
      EXPECT_EQ(text_of(".pelk/out/report.md.~1~"), "the user's report\n");
    }
    EXPECT_FALSE(os::exists(out("report.md.~2~")));
    git({"reset", "-q", "--hard"});
    ASSERT_TRUE(fs::remove_all(project_.path + "/.pelk") > 0);
  }
}

// Taking a carry back removes only what the carry made, when the checkout
// changed after it: a folder it made that now holds a file of the user's
// stays with that file; where the newer file it put under a name is gone,
// the user's older one it set aside stays; a .pelk/out it made that a job's
// log went into meanwhile stays, still ignored by git. The failure names what
// stays.
TEST_F(CarryOutputs, TakingACarryBackKeepsWhatItDidNotMake) {
  struct Case {
    const char* name;
    bool user_report;
    std::function<void()> change;
    const char* kept;  // a file that must stay, and its text
    const char* kept_text;
    const char* told;
  };
  const Case cases[] = {
      {"a file of the user's in a folder the carry made", true,
       [this] { write(out("shots/mine.png"), "the user's PNG"); }, "shots/mine.png", "the user's PNG",
       "what it carried into your checkout couldn't all be taken back: .pelk/out/shots (Directory not empty)"},
      {"the newer file under the name is gone", true, [this] { ASSERT_EQ(::unlink(out("report.md").c_str()), 0); },
       "report.md.~1~", "the user's report\n",
       "what it carried into your checkout couldn't all be taken back: .pelk/out/report.md and "
       ".pelk/out/report.md.~1~ (No such file or directory)"},
      {"a job's log in the .pelk/out the carry made", false, [this] { write(out("logs/run.log"), "log\n"); },
       "logs/run.log", "log\n",
       "what it carried into your checkout couldn't all be taken back: .pelk/out (it holds other entries now), "
       ".pelk (Directory not empty)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [id, wt, job] = report_job(c.user_report);
    Result<CarriedOutputs> carried = carry_outputs(wt);
    ASSERT_TRUE(carried) << carried.error();
    c.change();

    Status back = take_back_carry(*carried);

    ASSERT_FALSE(back);
    EXPECT_EQ(back.error(), c.told);
    EXPECT_EQ(read(out(c.kept)), c.kept_text);
    EXPECT_FALSE(os::exists(out("shots/new.png")));
    EXPECT_EQ(read(out(".gitignore")), "*\n");
    ASSERT_TRUE(fs::remove_all(project_.path + "/.pelk") > 0);
  }
}

}  // namespace
}  // namespace pelk
