// "What changed" on real repositories where a file's diff is longer than the
// viewer's budget (a dense change: every line removed, then every line
// added): the viewer shows both sides of it, with lines counting what was
// left out and the git command that shows it all, and still shows the small
// changes beside it in full.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "base/text.hpp"
#include "commands/invoke.hpp"
#include "commands/viewer.hpp"
#include "fixtures/commands/git_bed.hpp"

namespace pelk {
namespace {

using testing_commands::GitBed;

std::string repeat(std::string_view line, std::size_t times) {
  std::string text;
  text.reserve(line.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The part of a diff for the file whose "diff --git" line is `header`; empty
// when there is none.
std::string part_of(const std::string& diff, const std::string& header) {
  std::size_t at = diff.rfind(header, 0) == 0 ? 0 : diff.find("\n" + header);
  if (at == std::string::npos) return "";
  if (at != 0) ++at;
  std::size_t end = diff.find("\ndiff --git ", at);
  return diff.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

// The number in each "[… <n> more <what> lines]" line of a text, summed.
std::size_t left_out(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  const std::string opening = "\n[… ";
  for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) {
    std::size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end - at - 1);
    std::size_t more = line.find(" more " + what + " line");
    if (more != std::string::npos) n += std::stoull(line.substr(opening.size() - 1, more - opening.size() + 1));
  }
  return n;
}

class DenseDiff : public GitBed {
 protected:
  void SetUp() override {
    GitBed::SetUp();
    shell::headless::set_command_handler(*app_, invoke_handler);
  }
  std::string top() { return trim(git_text({"rev-parse", "--show-toplevel"})); }
  // "What changed" of the checkout as the viewer page asks for it.
  std::string what_changed() {
    nlohmann::json args = {{"kind", "diff"}, {"arg", "tree:" + project_.path}};
    Result<std::string> answer = shell::headless::invoke(*app_, "viewer_text", args.dump());
    EXPECT_TRUE(answer) << (answer ? "" : answer.error());
    nlohmann::json text = nlohmann::json::parse(answer ? *answer : "null", nullptr, false);
    return text.is_string() ? text.get<std::string>() : "";
  }
};

// The start of a text, for a failure's message.
std::string opening(const std::string& text) { return text.substr(0, 4096); }

// 2,000,000 lines "a" (3.8 MB, under the size limit) become "b": a diff of
// 12 MB. The viewer shows the head of the removed and of the added lines,
// what each run left out, and the command for the file's whole diff; the
// small changes before and after it, tracked and untracked, come in full.
TEST_F(DenseDiff, ADenseChangeShowsBothSidesAndTheSmallChangesBesideItInFull) {
  constexpr std::size_t kLines = 2'000'000;
  put("data.txt", repeat("a\n", kLines));
  put("z.txt", "last\n");
  git({"add", "-A"});
  git({"commit", "-q", "-m", "data"});
  put("data.txt", repeat("b\n", kLines));
  put("a.txt", "one\nTWO\nthree\n");
  put("z.txt", "last, edited\n");
  put("notes.txt", "a new note\n");

  std::string text = what_changed();

  EXPECT_LE(text.size(), kMaxDiffBytes);
  EXPECT_EQ(text.rfind("diff --git a/a.txt b/a.txt\n", 0), 0u) << opening(text);
  EXPECT_NE(part_of(text, "diff --git a/a.txt b/a.txt\n").find("-two\n+TWO\n"), std::string::npos) << opening(text);
  EXPECT_NE(part_of(text, "diff --git a/z.txt b/z.txt\n").find("-last\n+last, edited\n"), std::string::npos);
  EXPECT_NE(part_of(text, "diff --git a/notes.txt b/notes.txt\n").find("+a new note\n"), std::string::npos);
  EXPECT_EQ(text.find("[… the diff is cut"), std::string::npos) << "no file is left out";

  std::string data = part_of(text, "diff --git a/data.txt b/data.txt\n");
  ASSERT_FALSE(data.empty()) << opening(text);
  std::size_t removed = count(data, "\n-a\n"), added = count(data, "\n+b\n");
  EXPECT_GT(removed, 0u);
  EXPECT_GT(added, 0u);
  EXPECT_LT(data.find("\n-a\n"), data.find("\n+b\n"));
  EXPECT_EQ(removed + left_out(data, "removed"), kLines);
  EXPECT_EQ(added + left_out(data, "added"), kLines);
  const std::string closing = "[… the diff of this file is cut short; git -C " + top() +
                              " diff HEAD -- data.txt shows it all]\n";
  EXPECT_TRUE(data.ends_with(closing)) << data.substr(data.size() - std::min<std::size_t>(data.size(), 300));
}

// Cut files at a smaller budget: names git quotes or that hold a blank, and
// both names of a rename, are written right in each file's command; a file
// of many small hunks, where not even one line a run fits, shows its first
// hunks whole; a remark on a last line that is left out goes with it. None
// of them takes more than its share, so all of them and the small change
// beside them show.
TEST_F(DenseDiff, EveryCutFileShowsBothSidesAndItsOwnCommand) {
  struct Row {
    std::string from, path;  // `from`: the committed name, when it was renamed
    std::string header;      // the diff's first line, as git writes it
    std::string words;       // the paths in a command
    std::string before, after, removed, added;
  };
  // Numbered lines, every so many of them in capitals (none for 0).
  auto numbered = [](int lines, int changed_every) {
    std::string text;
    for (int i = 0; i < lines; ++i)
      text += (changed_every > 0 && i % changed_every == 1 ? "LINE " : "line ") + std::to_string(i) + "\n";
    return text;
  };
  std::string no_end_a = repeat("a\n", 30000), no_end_b = repeat("b\n", 30000);
  no_end_a.pop_back();
  no_end_b.pop_back();
  const std::vector<Row> rows = {
      {"", "dense file.txt", "diff --git a/dense file.txt b/dense file.txt\n", "'dense file.txt'", no_end_a, no_end_b,
       "\n-a\n", "\n+b\n"},
      {"", "caf\xc3\xa9 \"x\".txt",
       R"(diff --git "a/caf\303\251 \"x\".txt" "b/caf\303\251 \"x\".txt")"
       "\n",
       "'caf\xc3\xa9 \"x\".txt'", repeat("c\n", 30000), repeat("d\n", 30000), "\n-c\n", "\n+d\n"},
      {"", "hunks.txt", "diff --git a/hunks.txt b/hunks.txt\n", "hunks.txt", numbered(8000, 0), numbered(8000, 8),
       "\n-line 1\n", "\n+LINE 1\n"},
      {"old name.txt", "new name.txt", "diff --git a/old name.txt b/new name.txt\n", "'old name.txt' 'new name.txt'",
       numbered(12000, 0), numbered(12000, 4), "\n-line 1\n", "\n+LINE 1\n"},
  };
  for (const Row& r : rows) put(r.from.empty() ? r.path : r.from, r.before);
  git({"add", "-A"});
  git({"commit", "-q", "-m", "files"});
  for (const Row& r : rows) {
    if (!r.from.empty()) git({"mv", r.from, r.path});
    put(r.path, r.after);
  }
  put("b.txt", "b, edited\n");
  DiffBounds bounds;
  bounds.bytes = 256 * 1024;

  std::string text = checkout_diff_text(project_.path, std::nullopt, bounds);

  EXPECT_LE(text.size(), bounds.bytes);
  EXPECT_NE(part_of(text, "diff --git a/b.txt b/b.txt\n").find("-b\n+b, edited\n"), std::string::npos) << opening(text);
  EXPECT_EQ(text.find("[… the diff is cut"), std::string::npos) << "no file is left out";
  EXPECT_EQ(text.find("\\ No newline at end of file"), std::string::npos);
  for (const Row& r : rows) {
    std::string part = part_of(text, r.header);
    ASSERT_FALSE(part.empty()) << r.header << opening(text);
    EXPECT_NE(part.find(r.removed), std::string::npos) << r.path;
    EXPECT_NE(part.find(r.added), std::string::npos) << r.path;
    EXPECT_LE(part.size(), bounds.bytes / 4) << r.path;
    EXPECT_TRUE(part.ends_with("[… the diff of this file is cut short; git -C " + top() + " diff HEAD -- " + r.words +
                               " shows it all]\n"))
        << part.substr(part.size() - std::min<std::size_t>(part.size(), 300));
  }
}

// A file in a one-byte encoding: each byte that is no UTF-8 reaches the page
// as a character of three bytes, and the cut file still keeps to its share.
TEST_F(DenseDiff, AFileInAnotherEncodingKeepsToItsShare) {
  const std::string accents = repeat("\xe9", 100);
  put("latin1.txt", repeat(accents + " a\n", 3000));
  git({"add", "-A"});
  git({"commit", "-q", "-m", "latin1"});
  put("latin1.txt", repeat(accents + " b\n", 3000));
  DiffBounds bounds;
  bounds.bytes = 256 * 1024;

  std::string text = checkout_diff_text(project_.path, std::nullopt, bounds);

  EXPECT_LE(text.size(), bounds.bytes);
  std::string part = part_of(text, "diff --git a/latin1.txt b/latin1.txt\n");
  ASSERT_FALSE(part.empty()) << opening(text);
  EXPECT_LE(part.size(), bounds.bytes / 4);
  const std::string shown = repeat("\xef\xbf\xbd", 100);
  EXPECT_NE(part.find("\n-" + shown + " a\n"), std::string::npos);
  EXPECT_NE(part.find("\n+" + shown + " b\n"), std::string::npos);
}

}  // namespace
}  // namespace pelk
