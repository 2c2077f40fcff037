// The diff a viewer shows stays bounded on real repositories: a file too big
// to diff is named with the command that shows it, a long diff is cut at its
// byte budget and a slow git is stopped at its deadline, each with one line
// saying what was left out.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "base/text.hpp"
#include "commands/viewer.hpp"
#include "fixtures/commands/git_bed.hpp"
#include "os/os.hpp"

namespace pelk {
namespace {

using testing_commands::GitBed;

// `bytes` of 64-byte lines of one letter.
std::string lines_of(char letter, std::size_t bytes) {
  std::string line(63, letter);
  line += '\n';
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) text += line;
  return text;
}

class CheckoutDiff : public GitBed {
 protected:
  std::string top() { return trim(git_text({"rev-parse", "--show-toplevel"})); }
};

// The start of a text, for a failure's message.
std::string opening(const std::string& text) { return text.substr(0, 4096); }

// Each file over the limit, whichever side is big, is one line with its size
// and the command that shows it; git never diffs it, so the answer is small
// and the small change beside it is shown in full.
TEST_F(CheckoutDiff, AFileTooBigToDiffIsNamedWithTheCommandThatShowsIt) {
  const std::size_t big = kMaxDiffFileBytes + 1024 * 1024;  // 5.0 MB
  put("big.txt", lines_of('o', big));
  put("gone.txt", lines_of('g', big));
  git({"add", "-A"});
  git({"commit", "-q", "-m", "big ones"});
  put("big.txt", lines_of('p', big));
  git({"rm", "-q", "gone.txt"});
  put("it's new.txt", lines_of('n', big));
  git({"add", "it's new.txt"});
  put("a.txt", "one\nTWO\nthree\n");

  std::string text = checkout_diff_text(project_.path, std::nullopt);

  const std::string git_here = "git -C " + top() + " diff HEAD -- ";
  EXPECT_LT(text.size(), 4096u) << opening(text);
  for (const std::string& stub : {
           "diff --git a/big.txt b/big.txt\nchanged file of 5.0 MB, too big to show here: " + git_here + "big.txt\n",
           "diff --git a/gone.txt b/gone.txt\ndeleted file of 5.0 MB, too big to show here: " + git_here + "gone.txt\n",
           "diff --git a/it's new.txt b/it's new.txt\nnew file of 5.0 MB, too big to show here: " + git_here +
               "'it'\\''s new.txt'\n",
       })
    EXPECT_NE(text.find(stub), std::string::npos) << stub << "\nin:\n" << opening(text);
  EXPECT_EQ(text.rfind("diff --git a/a.txt b/a.txt\n", 0), 0u) << opening(text);
  EXPECT_NE(text.find("-two\n+TWO\n"), std::string::npos) << opening(text);
}

// A job's diff is bounded the same way, in its worktree against its base.
TEST_F(CheckoutDiff, AJobsDiffNamesItsBigFileToo) {
  auto [id, wt, job] = worktree_job("Generate");
  put("huge.txt", lines_of('h', kMaxDiffFileBytes + 1), wt.path);
  git({"add", "huge.txt"}, wt.path);
  git({"commit", "-q", "-m", "the agent's work"}, wt.path);
  put("b.txt", "b, edited\n", wt.path);

  std::string text = viewer_text(*state_->jobs, "diff", "job:" + hyphenated(id));

  std::string wt_top = trim(git_text({"rev-parse", "--show-toplevel"}, wt.path));
  EXPECT_NE(text.find("diff --git a/huge.txt b/huge.txt\nnew file of 4.0 MB, too big to show here: git -C " + wt_top +
                      " diff " + wt.base + " -- huge.txt\n"),
            std::string::npos)
      << opening(text);
  EXPECT_NE(text.find("+b, edited\n"), std::string::npos) << opening(text);
  EXPECT_LT(text.size(), 4096u);
}

// Past its byte budget the diff stops at a line's end, with one line counting
// the files left out and the command that shows it all; the untracked files
// that no longer fit are named, not diffed.
TEST_F(CheckoutDiff, ALongDiffIsCutAtItsBudget) {
  constexpr int kFiles = 8;
  for (int i = 0; i < kFiles; ++i) put("f" + std::to_string(i) + ".txt", lines_of('a', 16 * 1024));
  git({"add", "-A"});
  git({"commit", "-q", "-m", "files"});
  for (int i = 0; i < kFiles; ++i) put("f" + std::to_string(i) + ".txt", lines_of('b', 16 * 1024));
  put("untracked.txt", "new\n");
  DiffBounds bounds;
  bounds.bytes = 100 * 1024;

  std::string text = checkout_diff_text(project_.path, std::nullopt, bounds);

  std::size_t note = text.find("\n[… the diff is cut at 100 KB: ");
  ASSERT_NE(note, std::string::npos) << opening(text);
  EXPECT_LE(note, bounds.bytes);
  std::string shown = text.substr(0, note);
  EXPECT_EQ(shown.back(), '\n');
  std::size_t headers = 0;
  for (std::size_t at = shown.find("diff --git"); at != std::string::npos; at = shown.find("diff --git", at + 1))
    ++headers;
  ASSERT_GT(headers, 0u);
  ASSERT_LT(headers, static_cast<std::size_t>(kFiles));
  EXPECT_EQ(text.substr(note),
            "\n[… the diff is cut at 100 KB: " + std::to_string(kFiles - headers) +
                " more files left out here; git -C " + top() + " diff HEAD shows it all]\n" +
                "diff --git a/untracked.txt b/untracked.txt\nnew file of 1 KB, left out here, past the diff's size: "
                "git -C " +
                project_.path + " diff --no-index -- /dev/null untracked.txt\n");
}

// A git that does not answer is stopped at the deadline, with its descendants;
// the viewer gets what there was and one line saying so.
TEST_F(CheckoutDiff, ASlowGitIsStoppedAtTheDeadline) {
  std::optional<std::string> real_git = os::find_program("git");
  ASSERT_TRUE(real_git);
  put("a.txt", "one\nTWO\nthree\n");
  // The diff itself hangs (in a child that keeps the pipe open); the rest is git's.
  ASSERT_TRUE(os::write_file_atomic(bin_ + "/git",
                                    "#!/bin/sh\n"
                                    "case \" $* \" in *\" --no-color \"*) sleep 600; exit;; esac\n"
                                    "exec " +
                                        *real_git + " \"$@\"\n"));
  ::chmod((bin_ + "/git").c_str(), 0755);
  DiffBounds bounds;
  bounds.time = std::chrono::milliseconds(1500);
  auto started = os::monotonic_now();

  std::string text = checkout_diff_text(project_.path, std::nullopt, bounds);

  EXPECT_LT(os::monotonic_now() - started, std::chrono::seconds(60));
  EXPECT_EQ(text, "\n[… git was stopped here after 1.5 s; git -C " + top() + " diff HEAD shows it all]\n");
}

}  // namespace
}  // namespace pelk
